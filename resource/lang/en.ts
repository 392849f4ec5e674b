<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Click to install</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>Install</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>Select Language</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Installation Path</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Setup Completed</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Launch</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Privacy Policy</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>and</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>By clicking &quot;Install&quot;,You agree to the</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Load configuration</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Download setup file</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Downloading</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Installing</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Download failed, network error</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>Download failed, network error,please download from website.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Install failed</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Enter your proxy user name and password</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>User Name</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Password</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Network Proxy Authorization</translation>
        </message>
    </context>
</TS>
