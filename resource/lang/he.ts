<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he_IL">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>לחצו להתקנת</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>התקנה</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>שפה</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>בחירת שפה</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>נתיב התקנה</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>ההתקנה הושלמה</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>הפעלה</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>מדיניות הפרטיות</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>הסכם הרישיון למשתמש הקצה</translation>
        </message>
        <message>
            <source>and</source>
            <translation>ואת</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>בלחיצה על &quot;התקנה&quot; אתם מאשרים את</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>טעינת התצורה</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>הורדת קובץ ההתקנה</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>מתבצעת הורדה</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>מתבצעת התקנה</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>ההורדה נכשלה, שגיאת רשת</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>ההורדה נכשלה עקב שגיאת רשת. יש להוריד את קובץ ההתקנה מאתר האינטרנט.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>ההתקנה נכשלה</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>הזינו את שם המשתמש והסיסמה של שרת הפרוקסי</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>שם משתמש</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>סיסמה</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>אימות מול שרת הפרוקסי</translation>
        </message>
    </context>
</TS>
