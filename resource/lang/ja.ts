<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>クリックしてインストール</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>インストール</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>言語</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>言語の選択</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>インストール先</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>インストール完了</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>起動</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>プライバシーポリシー</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>使用許諾契約</translation>
        </message>
        <message>
            <source>and</source>
            <translation>および</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>「インストール」をクリックすると、次に同意したことになります：</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>設定を読み込んでいます</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>セットアップファイルをダウンロードしています</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>ダウンロード中</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>インストール中</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>ダウンロード失敗：ネットワークエラー</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>ネットワークエラーのため、ダウンロードに失敗しました。Web サイトからダウンロードしてください。</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>インストールに失敗しました</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>プロキシの認証情報を入力してください</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>ユーザー名</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>ネットワーク プロキシ認証</translation>
        </message>
    </context>
</TS>
