<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar_EG">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>انقر لتثبيت</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>تثبيت</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>اللغة</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>اختيار اللغة</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>مسار التثبيت</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>اكتمل التثبيت</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>تشغيل</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>سياسة الخصوصية</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>اتفاقية ترخيص المستخدم النهائي</translation>
        </message>
        <message>
            <source>and</source>
            <translation>و</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>بالنقر على «تثبيت»، فإنك توافق على</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>جارٍ تحميل الإعدادات</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>جارٍ تنزيل ملف التثبيت</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>جارٍ التنزيل</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>جارٍ التثبيت</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>فشل التنزيل، خطأ في الشبكة</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>فشل التنزيل بسبب خطأ في الشبكة. يُرجى تنزيل ملف التثبيت من الموقع الإلكتروني.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>فشل التثبيت</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>أدخل اسم المستخدم وكلمة المرور لوكيل الشبكة</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>اسم المستخدم</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>كلمة المرور</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>مصادقة وكيل الشبكة</translation>
        </message>
    </context>
</TS>
