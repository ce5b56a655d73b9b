<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Esci</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Riproduci</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Riprova</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Accedi</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Aggiungi playlist</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Playlist</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Aggiungi ai preferiti</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>Impossibile caricare il locale. Riavvia l’app per riprovare.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Apri il menu di navigazione</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Elimina</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Indietro</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Riproduci nel locale</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>In riproduzione nel locale</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Aggiungi musica</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Immagine di copertina</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Elimina playlist</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>La playlist verrà eliminata e rimossa dalla sede.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Eliminare la playlist?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Modifica</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Modifica playlist</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Nuova playlist</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Playlist del locale</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Riproduci una volta nel locale</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Questo brano verrà rimosso da questa playlist.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Rimuovere il brano?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Elimina</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Salva</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Fascia di riproduzione</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Ordinamento</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Dettagli del brano</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Usa nella riproduzione automatica</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>Nessun brano trovato</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Seleziona una playlist</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Cambia password</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Nuova password</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Impossibile caricare il tuo profilo. Torna alla schermata principale e riprova.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>Non ci sono altri accessi per questo locale.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Password aggiornata.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Salva</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Password di %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>La tua password</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Accesso effettuato come</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Account del locale</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Aggiungi alla playlist</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Durata</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Genere</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Atmosfera</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Cerca per titolo, autore, genere, atmosfera o nome della playlist</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Brani</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Rimuovi dai preferiti</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Obbligatorio</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Volume massimo</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Volume minimo</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Inserisci un indirizzo email valido.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Messaggio</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Scrivici</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Invio in corso…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Invia</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Scrivici</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Nome utente</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Lingua</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Armeno</translation>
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
        <translation>In riproduzione</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Avvia con il computer</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Riproduzione automatica</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Brano successivo</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Brano precedente</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>Il caricamento del brano ha richiesto troppo tempo. Controlla la connessione e riprova.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Aspetto</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Scuro</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Chiaro</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Predefinito di sistema</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Posizione nel brano</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>Online, in ritardo</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Minuti dall'ultimo segnale del lettore</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Visualizza licenza</translation>
    </message>
</context>
</TS>
