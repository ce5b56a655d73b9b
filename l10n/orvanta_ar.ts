<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<!-- TEMPORARY STAND-IN: only the keys of the sign-in screens. -->
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>تسجيل الخروج</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>مطلوب</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>إضافة إلى المفضلة</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>إزالة من المفضلة</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>أدخل بريدًا إلكترونيًا صالحًا.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>الرسالة</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>اكتب لنا</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>جارٍ الإرسال…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>اكتب لنا</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>اسم المستخدم</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>كلمة المرور</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>الأرمنية</translation>
    </message>
    <message id="localeEnglish">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="localeFrench">
        <source>Français</source>
        <translation>Français</translation>
    </message>
    <message id="localeGerman">
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message id="localeItalian">
        <source>Italiano</source>
        <translation>Italiano</translation>
    </message>
    <message id="localeKazakh">
        <source>Қазақша</source>
        <translation>Қазақша</translation>
    </message>
    <message id="localeRussian">
        <source>Русский</source>
        <translation>Русский</translation>
    </message>
    <message id="localeSpanish">
        <source>Español</source>
        <translation>Español</translation>
    </message>
    <message id="loginModeController">
        <source>Controller</source>
        <translation>وحدة التحكم</translation>
    </message>
    <message id="loginModePlayer">
        <source>Player</source>
        <translation>المشغل</translation>
    </message>
</context>
</TS>
