<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hy" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Դուրս գալ</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Դադար</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Նվագարկել</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Կրկնել</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Մուտք գործել</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Ավելացնել երգացանկ</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Նվագարկիչ</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Երգացանկեր</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Կարգավորումներ</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Ավելացնել ընտրյալներին</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>Չհաջողվեց բեռնել հաստատությունը։ Վերագործարկեք հավելվածը՝ նորից փորձելու համար։</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Բացել նավիգացիայի ընտրացանկը</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Ջնջել</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Հետ</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Փակել</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Նվագարկել հաստատությունում</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>Հիմա հնչում է հաստատությունում</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Ավելացնել երաժշտություն</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Շապիկի պատկեր</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Ջնջել երգացանկը</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>Երգացանկը կջնջվի և կհեռացվի վայրից։</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Ջնջե՞լ երգացանկը</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Խմբագրել</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Խմբագրել երգացանկը</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Անվանում</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Նոր երգացանկ</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Հաստատության երգացանկը</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Նվագարկել մեկ անգամ հաստատությունում</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Այս երգը կհեռացվի այս երգացանկից։</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Հեռացնե՞լ երգը</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Ջնջել</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Պահպանել</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Նվագարկման ժամանակահատված</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Դասավորություն</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Երգի մանրամասներ</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Օգտագործել ավտոնվագարկման մեջ</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>Երգեր չեն գտնվել</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Ընտրեք երգացանկ</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Փոխել գաղտնաբառը</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Նոր գաղտնաբառ</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Չհաջողվեց բեռնել ձեր պրոֆիլը։ Վերադարձեք գլխավոր էկրան և նորից փորձեք։</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>Այս հաստատության համար այլ մուտքանուններ չկան։</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Գաղտնաբառը թարմացվեց։</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Պահպանել</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Գաղտնաբառ %1-ի համար</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Ձեր գաղտնաբառը</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Մուտք եք գործել որպես</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Կարգավորումներ</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Հաստատության հաշիվները</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Ավելացնել երգացանկին</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Տևողություն</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Ժանր</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Տրամադրություն</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Որոնել ըստ անվանման, հեղինակի, ժանրի, տրամադրության կամ երգացանկի անվանման</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Երգեր</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Հեռացնել ընտրյալներից</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Պարտադիր է</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Առավելագույն ձայն</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Նվազագույն ձայն</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Փակել</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Մուտքագրեք վավեր էլ. փոստ։</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Հաղորդագրություն</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Անուն</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Գրել մեզ</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Ուղարկվում է…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Ուղարկել</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Գրել մեզ</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Մուտքանուն</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Գաղտնաբառ</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Լեզու</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>Արաբերեն</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Հայերեն</translation>
    </message>
    <message id="localeEnglish">
        <source>English</source>
        <translation>Անգլերեն</translation>
    </message>
    <message id="localeFrench">
        <source>Français</source>
        <translation>Ֆրանսերեն</translation>
    </message>
    <message id="localeGerman">
        <source>Deutsch</source>
        <translation>Գերմաներեն</translation>
    </message>
    <message id="localeItalian">
        <source>Italiano</source>
        <translation>Իտալերեն</translation>
    </message>
    <message id="localeKazakh">
        <source>Қазақша</source>
        <translation>Ղազախերեն</translation>
    </message>
    <message id="localeRussian">
        <source>Русский</source>
        <translation>Ռուսերեն</translation>
    </message>
    <message id="localeSpanish">
        <source>Español</source>
        <translation>Իսպաներեն</translation>
    </message>
    <message id="loginModeController">
        <source>Controller</source>
        <translation>Կառավարիչ</translation>
    </message>
    <message id="loginModePlayer">
        <source>Player</source>
        <translation>Նվագարկիչ</translation>
    </message>
    <message id="nowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="nowPlayingTitle">
        <source>Now playing</source>
        <translation>Հիմա հնչում է</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Անցանց</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Գործարկել համակարգչի հետ</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Ավտոնվագարկում</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Նվագարկիչ</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Հաջորդ երգը</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Նախորդ երգը</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>Երգի բեռնումը չափազանց երկար տևեց։ Ստուգեք կապը և նորից փորձեք։</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Երգացանկ</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Արտաքին տեսք</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Մուգ</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Բաց</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Ինչպես համակարգում</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Ձայնի ուժգնություն</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Դիրքը երգում</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>Առցանց</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>Առցանց, ուշացումով</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Րոպեներ նվագարկչի վերջին հաղորդումից ի վեր</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Սերվեր</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Դիտել լիցենզիան</translation>
    </message>
</context>
</TS>
