<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Haga clic para instalar</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Instalar</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Idioma</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Seleccionar idioma</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Ruta de instalación</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Instalación completada</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Iniciar</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Política de privacidad</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>CLUF</translation>
        </message>
        <message>
            <source>and</source>
            <translation>y</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Al hacer clic en «Instalar», acepta los siguientes documentos:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Cargando la configuración</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Descargando el archivo de instalación</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Descargando</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Instalando</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Error en la descarga: error de red</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>La descarga ha fallado debido a un error de red. Descargue el instalador desde el sitio web.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Error en la instalación</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Introduzca usuario y contraseña del proxy</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Usuario</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Contraseña</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Autenticación del proxy de red</translation>
        </message>
    </context>
</TS>
