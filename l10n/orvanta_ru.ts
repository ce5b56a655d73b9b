<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name></name>
    <message id="actionLogout">
        <source>Log out</source>
        <translation>Выйти</translation>
    </message>
    <message id="actionPause">
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message id="actionPlay">
        <source>Play</source>
        <translation>Играть</translation>
    </message>
    <message id="actionRetry">
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message id="actionSignIn">
        <source>Sign in</source>
        <translation>Войти</translation>
    </message>
    <message id="controllerDrawerAddPlaylist">
        <source>Add playlist</source>
        <translation>Добавить плейлист</translation>
    </message>
    <message id="controllerDrawerPlayer">
        <source>Player</source>
        <translation>Плеер</translation>
    </message>
    <message id="controllerDrawerPlaylistsHeader">
        <source>Playlists</source>
        <translation>Плейлисты</translation>
    </message>
    <message id="controllerDrawerSettings">
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message id="controllerFavoriteTrackTooltip">
        <source>Add to favorites</source>
        <translation>Добавить в избранное</translation>
    </message>
    <message id="controllerLoadFailed">
        <source>The venue could not be loaded. Restart the app to try again.</source>
        <translation>Не удалось загрузить заведение. Перезапустите приложение, чтобы попробовать снова.</translation>
    </message>
    <message id="navigationMenuTooltip">
        <source>Open navigation menu</source>
        <translation>Открыть меню навигации</translation>
    </message>
    <message id="clearTextTooltip">
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message id="actionBack">
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message id="actionClose">
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message id="controllerNowPlayingDash">
        <source>—</source>
        <translation>—</translation>
    </message>
    <message id="controllerPlayOnVenueTooltip">
        <source>Play on venue</source>
        <translation>Играть на площадке</translation>
    </message>
    <message id="controllerPlayingTrackTooltip">
        <source>Now playing on venue</source>
        <translation>Сейчас играет на площадке</translation>
    </message>
    <message id="controllerPlaylistAddMusic">
        <source>Add music</source>
        <translation>Добавить музыку</translation>
    </message>
    <message id="controllerPlaylistCoverPick">
        <source>Cover image</source>
        <translation>Обложка</translation>
    </message>
    <message id="controllerPlaylistDelete">
        <source>Delete playlist</source>
        <translation>Удалить плейлист</translation>
    </message>
    <message id="controllerPlaylistDeleteBody">
        <source>The playlist will be deleted and removed from the location.</source>
        <translation>Плейлист будет удалён и убран из локации.</translation>
    </message>
    <message id="controllerPlaylistDeleteTitle">
        <source>Delete playlist?</source>
        <translation>Удалить плейлист?</translation>
    </message>
    <message id="controllerPlaylistEdit">
        <source>Edit</source>
        <translation>Изменить</translation>
    </message>
    <message id="controllerPlaylistEditTitle">
        <source>Edit playlist</source>
        <translation>Редактировать плейлист</translation>
    </message>
    <message id="controllerPlaylistName">
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message id="controllerPlaylistNewTitle">
        <source>New playlist</source>
        <translation>Новый плейлист</translation>
    </message>
    <message id="controllerPlaylistOnVenue">
        <source>Playlist on venue</source>
        <translation>Плейлист на площадке</translation>
    </message>
    <message id="controllerPlaylistPlayOnce">
        <source>Play once on venue</source>
        <translation>В плеер</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmBody">
        <source>This track will be removed from this playlist.</source>
        <translation>Трек будет удалён из этого плейлиста.</translation>
    </message>
    <message id="controllerPlaylistRemoveConfirmTitle">
        <source>Remove track?</source>
        <translation>Удалить трек?</translation>
    </message>
    <message id="controllerPlaylistRemoveFromPlaylist">
        <source>Remove from playlist</source>
        <translation>Удалить</translation>
    </message>
    <message id="controllerPlaylistSave">
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message id="controllerPlaylistSchedule">
        <source>Playback window</source>
        <translation>Окно воспроизведения</translation>
    </message>
    <message id="controllerPlaylistSortLabel">
        <source>Sort order</source>
        <translation>Сортировка</translation>
    </message>
    <message id="controllerPlaylistTrackInfo">
        <source>Track details</source>
        <translation>Информация</translation>
    </message>
    <message id="controllerPlaylistUseAuto">
        <source>Use in autoplay</source>
        <translation>В автовоспроизведении</translation>
    </message>
    <message id="controllerSearchEmpty">
        <source>No tracks found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message id="controllerSelectPlaylistHint">
        <source>Select a playlist</source>
        <translation>Выберите плейлист</translation>
    </message>
    <message id="controllerSettingsChangePassword">
        <source>Change password</source>
        <translation>Сменить пароль</translation>
    </message>
    <message id="controllerSettingsFieldNewPassword">
        <source>New password</source>
        <translation>Новый пароль</translation>
    </message>
    <message id="controllerSettingsMissingProfile">
        <source>Could not load your profile. Return to the main screen and try again.</source>
        <translation>Не удалось определить ваш профиль. Вернитесь на главный экран и попробуйте снова.</translation>
    </message>
    <message id="controllerSettingsNoOtherUsers">
        <source>There are no other logins for this venue.</source>
        <translation>Других пользователей на этой локации нет.</translation>
    </message>
    <message id="controllerSettingsPasswordChanged">
        <source>Password updated.</source>
        <translation>Пароль обновлён.</translation>
    </message>
    <message id="controllerSettingsSave">
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message id="controllerSettingsSheetTitleOther">
        <extracomment>%1 is the login name of the venue account.</extracomment>
        <source>Password for %1</source>
        <translation>Пароль для %1</translation>
    </message>
    <message id="controllerSettingsSheetTitleOwn">
        <source>Your password</source>
        <translation>Ваш пароль</translation>
    </message>
    <message id="controllerSettingsSignedInAs">
        <source>Signed in as</source>
        <translation>Вы вошли как</translation>
    </message>
    <message id="controllerSettingsTitle">
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message id="controllerSettingsVenueAccounts">
        <source>Venue accounts</source>
        <translation>Учётные записи локации</translation>
    </message>
    <message id="controllerTrackPreviewAddToPlaylist">
        <source>Add to playlist</source>
        <translation>Добавить</translation>
    </message>
    <message id="controllerTrackPreviewDuration">
        <source>Duration</source>
        <translation>Длительность</translation>
    </message>
    <message id="controllerTrackPreviewGenre">
        <source>Genre</source>
        <translation>Жанр</translation>
    </message>
    <message id="controllerTrackPreviewMood">
        <source>Mood</source>
        <translation>Настроение</translation>
    </message>
    <message id="controllerTrackSearchHint">
        <source>Search by title, author, genre, mood, or playlist name</source>
        <translation>Поиск: название, автор, жанр, настроение, название плейлиста</translation>
    </message>
    <message id="controllerTracksTitle">
        <source>Tracks</source>
        <translation>Треки</translation>
    </message>
    <message id="controllerUnfavoriteTrackTooltip">
        <source>Remove from favorites</source>
        <translation>Убрать из избранного</translation>
    </message>
    <message id="controllerValidationRequired">
        <source>Required</source>
        <translation>Обязательно</translation>
    </message>
    <message id="controllerVolumeMaxTooltip">
        <source>Maximum volume</source>
        <translation>Максимум громкости</translation>
    </message>
    <message id="controllerVolumeMinTooltip">
        <source>Minimum volume</source>
        <translation>Минимум громкости</translation>
    </message>
    <message id="feedbackDone">
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message id="feedbackEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="feedbackEmailInvalid">
        <source>Enter a valid email.</source>
        <translation>Введите корректный email.</translation>
    </message>
    <message id="feedbackMessage">
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message id="feedbackName">
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message id="feedbackOpen">
        <source>Write to us</source>
        <translation>Написать нам</translation>
    </message>
    <message id="feedbackSending">
        <source>Sending…</source>
        <translation>Отправка…</translation>
    </message>
    <message id="feedbackSubmit">
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message id="feedbackTitle">
        <source>Write to us</source>
        <translation>Написать нам</translation>
    </message>
    <message id="fieldLogin">
        <source>Login</source>
        <translation>Логин</translation>
    </message>
    <message id="fieldPassword">
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message id="languageMenu">
        <source>Language</source>
        <translation>Язык</translation>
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
        <translation>Сейчас играет</translation>
    </message>
    <message id="playerOfflineMark">
        <source>Offline</source>
        <translation>Офлайн</translation>
    </message>
    <message id="startWithComputer">
        <source>Start with the computer</source>
        <translation>Запускать вместе с компьютером</translation>
    </message>
    <message id="playbackAutoTitle">
        <source>Autoplay</source>
        <translation>Автовоспроизведение</translation>
    </message>
    <message id="playerErrorTitle">
        <source>Player</source>
        <translation>Плеер</translation>
    </message>
    <message id="playerNextTooltip">
        <source>Next track</source>
        <translation>Следующий трек</translation>
    </message>
    <message id="playerPreviousTooltip">
        <source>Previous track</source>
        <translation>Предыдущий трек</translation>
    </message>
    <message id="playerTrackLoadTimeout">
        <source>The track took too long to load. Check your connection and try again.</source>
        <translation>Трек слишком долго загружается. Проверьте сеть и попробуйте снова.</translation>
    </message>
    <message id="playlistSectionTitle">
        <source>Playlist</source>
        <translation>Плейлист</translation>
    </message>
    <message id="themeMenuTitle">
        <source>Appearance</source>
        <translation>Оформление</translation>
    </message>
    <message id="themeOptionDark">
        <source>Dark</source>
        <translation>Тёмная</translation>
    </message>
    <message id="themeOptionLight">
        <source>Light</source>
        <translation>Светлая</translation>
    </message>
    <message id="themeOptionSystem">
        <source>System default</source>
        <translation>Как в системе</translation>
    </message>
    <message id="volumeSliderName">
        <source>Volume</source>
        <translation>Громкость</translation>
    </message>
    <message id="trackPositionSlider">
        <source>Position in the track</source>
        <translation>Позиция в треке</translation>
    </message>
    <message id="controllerOnline">
        <source>Online</source>
        <translation>В сети</translation>
    </message>
    <message id="controllerOnlineDelayed">
        <source>Online, with a delay</source>
        <translation>В сети, с задержкой</translation>
    </message>
    <message id="controllerLastReportAge">
        <source>Minutes since the player last reported</source>
        <translation>Минут с последнего отчёта плеера</translation>
    </message>
    <message id="loginServerMenu">
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message id="trackInfoViewLicense">
        <source>View license</source>
        <translation>Посмотреть лицензию</translation>
    </message>
</context>
</TS>
