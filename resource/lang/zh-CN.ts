<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>点击安装</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>安装</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>语言</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>选择语言</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>安装路径</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>安装完成</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>启动</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>隐私政策</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>最终用户许可协议</translation>
        </message>
        <message>
            <source>and</source>
            <translation>和</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>点击“安装”即表示您同意</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>正在加载配置</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>正在下载安装文件</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>正在下载</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>正在安装</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>下载失败，网络错误</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>因网络错误下载失败，请前往官网下载安装程序。</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>安装失败</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>请输入网络代理的用户名和密码</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>用户名</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>密码</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>网络代理身份验证</translation>
        </message>
    </context>
</TS>
