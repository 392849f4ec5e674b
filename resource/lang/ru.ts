<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Нажмите, чтобы установить</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Установить</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Язык</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Выберите язык</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Путь установки</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Установка завершена</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Запустить</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>политику конфиденциальности</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>условия лицензии</translation>
        </message>
        <message>
            <source>and</source>
            <translation>и</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Нажимая «Установить», вы принимаете</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Загрузка конфигурации</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Скачивание установочного файла</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Скачивание</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Установка</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Не удалось скачать файл, ошибка сети</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Не удалось скачать файл из-за ошибки сети. Скачайте установочный файл с веб-сайта.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Ошибка установки</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Введите логин и пароль прокси-сервера</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Логин</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Пароль</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Авторизация на прокси-сервере</translation>
        </message>
    </context>
</TS>
