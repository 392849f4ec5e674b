<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>클릭하여 설치</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>설치</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>언어</translation>
        </message>
        <message>
            <source>Select Language</source>
            <translation>언어 선택</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>설치 경로</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>설치 완료</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>실행</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>개인정보 처리방침</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>최종 사용자 라이선스 계약</translation>
        </message>
        <message>
            <source>and</source>
            <translation>및</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>“설치”를 클릭하면 다음 내용에 동의하는 것으로 간주됩니다:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>설정을 불러오는 중</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>설치 파일을 다운로드하는 중</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>다운로드 중</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>설치 중</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>다운로드 실패, 네트워크 오류</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>네트워크 오류로 인해 다운로드하지 못했습니다. 웹사이트에서 직접 다운로드하세요.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>설치 실패</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>프록시 사용자 이름과 비밀번호를 입력하세요</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>사용자 이름</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>비밀번호</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>네트워크 프록시 인증</translation>
        </message>
    </context>
</TS>
