<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>按一下以安裝</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>安裝</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>語言</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>選擇語言</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>安裝路徑</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>安裝完成</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>啟動</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>隱私權政策</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>使用者授權合約</translation>
        </message>
        <message>
            <source>and</source>
            <translation>及</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>按一下「安裝」即表示您同意</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>正在載入設定</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>正在下載安裝檔</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>正在下載</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>正在安裝</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>下載失敗，網路錯誤</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>因網路錯誤而下載失敗，請至官方網站下載安裝程式。</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>安裝失敗</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>請輸入網路代理伺服器的使用者名稱和密碼</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>使用者名稱</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>密碼</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>網路代理伺服器驗證</translation>
        </message>
    </context>
</TS>
