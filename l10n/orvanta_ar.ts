<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>تسجيل الخروج</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>إيقاف مؤقت</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>تشغيل</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>إضافة قائمة تشغيل</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>المشغّل</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>قوائم التشغيل</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>إضافة إلى المفضلة</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>تعذّر تحميل المكان. أعد تشغيل التطبيق للمحاولة مرة أخرى.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>فتح قائمة التنقل</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>تشغيل في المكان</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>قيد التشغيل الآن في المكان</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>إضافة موسيقى</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>صورة الغلاف</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>حذف قائمة التشغيل</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>سيتم حذف قائمة التشغيل وإزالتها من الموقع.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>حذف قائمة التشغيل؟</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>تعديل</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>تعديل قائمة التشغيل</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>قائمة تشغيل جديدة</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>قائمة التشغيل في المكان</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>تشغيل مرة واحدة في المكان</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>ستتم إزالة هذا المقطع من قائمة التشغيل هذه.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>إزالة المقطع؟</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>حذف</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>فترة التشغيل</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>ترتيب الفرز</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>تفاصيل المقطع</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>استخدام في التشغيل التلقائي</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>لم يتم العثور على مقاطع</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>اختر قائمة تشغيل</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>تغيير كلمة المرور</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>كلمة المرور الجديدة</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>تعذّر تحميل ملفك الشخصي. ارجع إلى الشاشة الرئيسية وحاول مرة أخرى.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>لا توجد حسابات أخرى لهذا المكان.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>تم تحديث كلمة المرور.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>كلمة مرور %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>كلمة المرور الخاصة بك</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>تم تسجيل الدخول باسم</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>حسابات المكان</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>إضافة إلى قائمة التشغيل</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>المدة</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>النوع</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>المزاج</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>ابحث حسب العنوان أو المؤلف أو النوع أو المزاج أو اسم قائمة التشغيل</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>المقاطع</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>إزالة من المفضلة</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>مطلوب</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>أقصى مستوى للصوت</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>أدنى مستوى للصوت</translation>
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
    <message id="nowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="nowPlayingTitle">
        <source>Now playing</source>
        <translation>قيد التشغيل الآن</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>غير متصل</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>التشغيل مع بدء تشغيل الكمبيوتر</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>التشغيل التلقائي</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>المشغّل</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>المقطع التالي</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>المقطع السابق</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>استغرق تحميل المقطع وقتًا طويلًا. تحقّق من اتصالك وحاول مرة أخرى.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>قائمة التشغيل</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>المظهر</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>داكن</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>فاتح</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>حسب النظام</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>مستوى الصوت</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>الموضع في المقطع</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>متصل</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>متصل، مع تأخير</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>الدقائق منذ آخر تقرير من المشغّل</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>الخادم</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>عرض الترخيص</translation>
    </message>
</context>
</TS>
