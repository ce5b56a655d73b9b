/*
 * Compares the colours generated from a seed with reference values kept in two JSON files. The
 * data function turns each role of each scheme into its own row, so a failure names the exact
 * scheme and role. The row test then generates the scheme and looks the role up by name, and a
 * separate test ties that lookup to the plain fields.
 */
#include "material_color_scheme.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Stops the whole run if the file can't be opened; an empty object would look like a file without
// schemes.
QJsonObject readJson(const QString &name) {
    QFile file(QStringLiteral(ORVANTA_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(file.fileName()));
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestMaterialColorScheme : public QObject {
    Q_OBJECT
private slots:
    // Values computed by the reference library: our two seeds (light from #455A64, dark from
    // #78909C), and more seeds across the hue circle, grey and colours far outside the gamut
    // of the palettes included, in both modes. Every role of every scheme.
    void matchesReference_data() {
        QTest::addColumn<QColor>("seed");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("expected");

        int schemeCount = 0;
        for (const char *file : {"material_color_schemes.json", "material_color_schemes_more_seeds.json"}) {
            const QJsonObject schemes = readJson(QString::fromLatin1(file));
            for (auto scheme = schemes.begin(); scheme != schemes.end(); ++scheme) {
                const QJsonObject roles = scheme->toObject().value("roles").toObject();
                if (roles.isEmpty()) {
                    continue; // a note, not a scheme
                }
                ++schemeCount;
                // A reference scheme with a role missing would otherwise just produce fewer rows
                // and go unnoticed.
                QCOMPARE(roles.size(), 49);
                for (auto it = roles.begin(); it != roles.end(); ++it) {
                    QTest::addRow("%s %s", qPrintable(scheme.key()), qPrintable(it.key()))
                        << QColor(scheme->toObject().value("seed").toString())
                        << scheme->toObject().value("isDark").toBool() << it.key()
                        << QColor(it.value().toString());
                }
            }
        }
        // Guards against reference files that lost entries. 14 schemes of 49 roles make 686 rows.
        QCOMPARE(schemeCount, 14);
    }

    void matchesReference() {
        QFETCH(QColor, seed);
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QColor, expected);

        const QColor actual = MaterialColorScheme::fromSeed(seed, dark).role(role);
        // This has to come first: an invalid QColor reads as opaque black, so a missing role would
        // pass wherever black is expected.
        QVERIFY2(actual.isValid(), "no such role");
        // Each channel may be off by one for rounding: 0x45 matches 0x46 but not 0x47. The alpha
        // has no such leeway and must be fully opaque.
        const bool close = std::abs(actual.red() - expected.red()) <= 1 &&
                           std::abs(actual.green() - expected.green()) <= 1 &&
                           std::abs(actual.blue() - expected.blue()) <= 1 && actual.alpha() == 255;
        QVERIFY2(close, qPrintable(QStringLiteral("%1 instead of %2").arg(actual.name(), expected.name())));
    }

    void roleByNameReadsTheField() {
        const MaterialColorScheme scheme = MaterialColorScheme::fromSeed(QColor("#455A64"), false);
        QCOMPARE(scheme.role(u"surfaceContainerHighest"), scheme.surfaceContainerHighest);
        QCOMPARE(scheme.role(u"onErrorContainer"), scheme.onErrorContainer);
        // Unknown and empty names give an invalid colour, which callers can detect, not some
        // default role.
        QVERIFY(!scheme.role(u"noSuchRole").isValid());
        QVERIFY(!scheme.role(u"").isValid());
    }
};

QTEST_GUILESS_MAIN(TestMaterialColorScheme)
#include "test_material_color_scheme.moc"
