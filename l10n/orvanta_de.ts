<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Abmelden</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Playlist hinzufügen</translation>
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
        <translation>Einstellungen</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Zu Favoriten hinzufügen</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>Der Standort konnte nicht geladen werden. Starten Sie die App neu, um es erneut zu versuchen.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Navigationsmenü öffnen</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Vor Ort abspielen</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>Läuft gerade vor Ort</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Musik hinzufügen</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Coverbild</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Playlist löschen</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>Die Playlist wird gelöscht und vom Standort entfernt.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Playlist löschen?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Playlist bearbeiten</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Neue Playlist</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Playlist vor Ort</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Einmal vor Ort abspielen</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Dieser Titel wird aus dieser Playlist entfernt.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Titel entfernen?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Löschen</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Wiedergabezeitraum</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Sortierung</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Titeldetails</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Für automatische Wiedergabe verwenden</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>Keine Titel gefunden</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Wählen Sie eine Playlist aus</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Ihr Profil konnte nicht geladen werden. Kehren Sie zum Startbildschirm zurück und versuchen Sie es erneut.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>Für diesen Standort gibt es keine weiteren Zugänge.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Passwort aktualisiert.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Passwort für %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Ihr Passwort</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Angemeldet als</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Konten des Standorts</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Zur Playlist hinzufügen</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Stimmung</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Nach Titel, Interpret, Genre, Stimmung oder Playlist suchen</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Titel</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Aus Favoriten entfernen</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Pflichtfeld</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Maximale Lautstärke</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Minimale Lautstärke</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Geben Sie eine gültige E-Mail-Adresse ein.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Schreiben Sie uns</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Wird gesendet…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Schreiben Sie uns</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Benutzername</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Armenisch</translation>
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
        <translation>Steuerung</translation>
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
        <translation>Läuft gerade</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Mit dem Computer starten</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Automatische Wiedergabe</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Nächster Titel</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Vorheriger Titel</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>Das Laden des Titels hat zu lange gedauert. Prüfen Sie Ihre Verbindung und versuchen Sie es erneut.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Systemstandard</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Position im Titel</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>Online, mit Verzögerung</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Minuten seit der letzten Meldung des Players</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Lizenz ansehen</translation>
    </message>
</context>
</TS>
