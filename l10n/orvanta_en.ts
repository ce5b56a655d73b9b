<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Log out</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Sign in</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Add playlist</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Playlists</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Add to favorites</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>The venue could not be loaded. Restart the app to try again.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Open navigation menu</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Play on venue</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>Now playing on venue</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Add music</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Cover image</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Delete playlist</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>The playlist will be deleted and removed from the location.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Delete playlist?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Edit playlist</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>New playlist</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Playlist on venue</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Play once on venue</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>This track will be removed from this playlist.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Remove track?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Remove from playlist</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Playback window</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Sort order</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Track details</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Use in autoplay</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>No tracks found</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Select a playlist</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Change password</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>New password</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Could not load your profile. Return to the main screen and try again.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>There are no other logins for this venue.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Password updated.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Password for %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Your password</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Signed in as</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Venue accounts</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Add to playlist</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Mood</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Search by title, author, genre, mood, or playlist name</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Tracks</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Remove from favorites</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Required</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Maximum volume</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Minimum volume</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Enter a valid email.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Write to us</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Sending…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Write to us</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Armenian</translation>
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
        <translation>Controller</translation>
    </message>
    <message id="loginModePlayer">
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message id="nowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="nowPlayingTitle">
        <source>Now playing</source>
        <translation>Now playing</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Start with the computer</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Autoplay</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Next track</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Previous track</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>The track took too long to load. Check your connection and try again.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Appearance</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>System default</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Position in the track</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>Online, with a delay</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Minutes since the player last reported</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>View license</translation>
    </message>
</context>
</TS>
