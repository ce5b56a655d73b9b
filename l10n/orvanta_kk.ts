<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="kk" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Шығу</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Кідірту</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Ойнату</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Қайталау</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Кіру</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Ойнату тізімін қосу</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Плеер</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Ойнату тізімдері</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Баптаулар</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Таңдаулыларға қосу</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>Мекемені жүктеу мүмкін болмады. Қайта көру үшін қолданбаны қайта іске қосыңыз.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Навигация мәзірін ашу</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Жою</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Артқа</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Жабу</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Алаңда ойнату</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>Қазір алаңда ойнап тұр</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Музыка қосу</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Мұқаба суреті</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Ойнату тізімін жою</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>Ойнату тізімі жойылып, локациядан алынып тасталады.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Ойнату тізімін жоясыз ба?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Өзгерту</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Ойнату тізімін өңдеу</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Атауы</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Жаңа ойнату тізімі</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Алаңдағы ойнату тізімі</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Алаңда бір рет ойнату</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Бұл трек осы ойнату тізімінен алынып тасталады.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Тректі алып тастайсыз ба?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Жою</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Сақтау</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Ойнату уақыты</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Сұрыптау</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Трек туралы</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Автоойнатуда қолдану</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>Тректер табылмады</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Ойнату тізімін таңдаңыз</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Құпия сөзді өзгерту</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Жаңа құпия сөз</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Профиліңізді жүктеу мүмкін болмады. Басты экранға оралып, қайталап көріңіз.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>Бұл алаңда басқа пайдаланушылар жоқ.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Құпия сөз жаңартылды.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Сақтау</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>%1 үшін құпия сөз</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Сіздің құпия сөзіңіз</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Кірген пайдаланушы</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Баптаулар</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Алаң тіркелгілері</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Ойнату тізіміне қосу</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Ұзақтығы</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Жанр</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Көңіл-күй</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Атауы, авторы, жанры, көңіл-күйі немесе ойнату тізімінің атауы бойынша іздеу</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Тректер</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Таңдаулылардан алып тастау</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Міндетті</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Ең жоғары дыбыс</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Ең төменгі дыбыс</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Жабу</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Дұрыс email енгізіңіз.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Хабарлама</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Аты</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Бізге жазу</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Жіберілуде…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Жіберу</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Бізге жазу</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Логин</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Құпия сөз</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Тіл</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Հայերեն</translation>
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
        <translation>Контроллер</translation>
    </message>
    <message id="loginModePlayer">
        <source>Player</source>
        <translation>Плеер</translation>
    </message>
    <message id="nowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="nowPlayingTitle">
        <source>Now playing</source>
        <translation>Қазір ойнап тұр</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Желіден тыс</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Компьютермен бірге іске қосу</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Автоойнату</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Плеер</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Келесі трек</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Алдыңғы трек</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>Тректі жүктеу тым ұзаққа созылды. Байланысты тексеріп, қайталап көріңіз.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Ойнату тізімі</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Сыртқы түрі</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Қараңғы</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Ашық</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Жүйедегідей</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Дыбыс деңгейі</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Тректегі орын</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>Желіде</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>Желіде, кідіріспен</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Плеер соңғы рет хабар бергеннен бері өткен минуттар</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Лицензияны қарау</translation>
    </message>
</context>
</TS>
