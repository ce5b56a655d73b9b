<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Se déconnecter</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Lire</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Se connecter</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Ajouter une playlist</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Lecteur</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Playlists</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Ajouter aux favoris</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>Impossible de charger l’établissement. Redémarrez l’application pour réessayer.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Ouvrir le menu de navigation</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Lire dans l’établissement</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>En cours de lecture dans l’établissement</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Ajouter de la musique</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Image de couverture</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Supprimer la playlist</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>La playlist sera supprimée et retirée du site.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Supprimer la playlist ?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Modifier la playlist</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Nouvelle playlist</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Playlist de l’établissement</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Lire une fois dans l’établissement</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Ce titre sera retiré de cette playlist.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Retirer le titre ?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Supprimer</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Plage de lecture</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Ordre de tri</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Détails du titre</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Utiliser en lecture automatique</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>Aucun titre trouvé</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Sélectionnez une playlist</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Changer le mot de passe</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Nouveau mot de passe</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Impossible de charger votre profil. Revenez à l’écran principal et réessayez.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>Aucun autre identifiant pour cet établissement.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Mot de passe mis à jour.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Mot de passe de %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Votre mot de passe</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Connecté en tant que</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Comptes de l’établissement</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Ajouter à la playlist</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Durée</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Ambiance</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Rechercher par titre, artiste, genre, ambiance ou nom de playlist</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Titres</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Retirer des favoris</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Obligatoire</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Volume maximal</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Volume minimal</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Saisissez une adresse e-mail valide.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Nous écrire</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Envoi…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Nous écrire</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Identifiant</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Arménien</translation>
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
        <translation>Contrôleur</translation>
    </message>
    <message id="loginModePlayer">
        <source>Player</source>
        <translation>Lecteur</translation>
    </message>
    <message id="nowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="nowPlayingTitle">
        <source>Now playing</source>
        <translation>En cours de lecture</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Démarrer avec l’ordinateur</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Lecture automatique</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Lecteur</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Titre suivant</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Titre précédent</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>Le chargement du titre a pris trop de temps. Vérifiez votre connexion et réessayez.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Apparence</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Sombre</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Clair</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Selon le système</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Position dans le morceau</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>En ligne, avec du retard</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Minutes depuis le dernier signal du lecteur</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Serveur</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Voir la licence</translation>
    </message>
</context>
</TS>
