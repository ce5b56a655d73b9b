<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Añadir lista de reproducción</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Reproductor</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Listas de reproducción</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Añadir a favoritos</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>No se pudo cargar el local. Reinicie la aplicación para volver a intentarlo.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Abrir el menú de navegación</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Reproducir en el local</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>Sonando ahora en el local</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Añadir música</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Imagen de portada</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Eliminar lista de reproducción</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>La lista de reproducción se eliminará y se quitará de la ubicación.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>¿Eliminar la lista de reproducción?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Editar lista de reproducción</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Nueva lista de reproducción</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Lista de reproducción del local</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>Reproducir una vez en el local</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Esta pista se quitará de esta lista de reproducción.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>¿Quitar la pista?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Eliminar</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Horario de reproducción</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Orden</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Detalles de la pista</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>Usar en reproducción automática</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>No se encontraron pistas</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Selecciona una lista de reproducción</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Cambiar contraseña</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Nueva contraseña</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>No se pudo cargar tu perfil. Vuelve a la pantalla principal e inténtalo de nuevo.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>No hay otros usuarios en este local.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Contraseña actualizada.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Contraseña de %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Tu contraseña</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Sesión iniciada como</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Cuentas del local</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Añadir a la lista de reproducción</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Duración</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Género</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Estado de ánimo</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Buscar por título, autor, género, estado de ánimo o nombre de la lista de reproducción</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Pistas</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Quitar de favoritos</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Obligatorio</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Volumen máximo</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Volumen mínimo</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Introduce un correo electrónico válido.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Mensaje</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Escríbenos</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Enviando…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Escríbenos</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Usuario</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message id="localeArabic">
        <source>العربية</source>
        <translation>العربية</translation>
    </message>
    <message id="localeArmenian">
        <source>Armenian</source>
        <translation>Armenio</translation>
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
        <translation>Controlador</translation>
    </message>
    <message id="loginModePlayer">
        <source>Player</source>
        <translation>Reproductor</translation>
    </message>
    <message id="nowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="nowPlayingTitle">
        <source>Now playing</source>
        <translation>Sonando ahora</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Sin conexión</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Iniciar con el equipo</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Reproducción automática</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Reproductor</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Pista siguiente</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Pista anterior</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>La pista tardó demasiado en cargarse. Comprueba tu conexión e inténtalo de nuevo.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Lista de reproducción</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Apariencia</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Oscuro</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Claro</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Predeterminado del sistema</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Volumen</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Posición en la pista</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>En línea</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>En línea, con retraso</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Minutos desde el último aviso del reproductor</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Servidor</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Ver licencia</translation>
    </message>
</context>
</TS>
