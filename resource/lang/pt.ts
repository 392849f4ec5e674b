<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
    <context>
        <name>MainWindow</name>
        <message>
            <source>Click to install</source>
            <translation>Clique para instalar</translation>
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
            <translation>Selecionar idioma</translation>
        </message>
        <message>
            <source>Installation Path</source>
            <translation>Caminho de instalação</translation>
        </message>
        <message>
            <source>Setup Completed</source>
            <translation>Instalação concluída</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>Iniciar</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>Política de Privacidade</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>EULA</translation>
        </message>
        <message>
            <source>and</source>
            <translation>e</translation>
        </message>
        <message>
            <source>By clicking &quot;Install&quot;,You agree to the</source>
            <translation>Ao clicar em “Instalar”, você concorda com os seguintes documentos:</translation>
        </message>
        <message>
            <source>Load configuration</source>
            <translation>Carregando configuração</translation>
        </message>
        <message>
            <source>Download setup file</source>
            <translation>Baixando arquivo de instalação</translation>
        </message>
        <message>
            <source>Downloading</source>
            <translation>Baixando</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>Instalando</translation>
        </message>
        <message>
            <source>Download failed, network error</source>
            <translation>Falha no download, erro de rede</translation>
        </message>
        <message>
            <source>Download failed, network error,please download from website.</source>
            <translation>O download falhou devido a um erro de rede. Baixe o arquivo de instalação pelo site.</translation>
        </message>
        <message>
            <source>Install failed</source>
            <translation>Falha na instalação</translation>
        </message>
    </context>
    <context>
        <name>MAuthorDlg</name>
        <message>
            <source>Input your network proxy user name and password</source>
            <translation>Informe o usuário e a senha do proxy</translation>
        </message>
        <message>
            <source>User Name</source>
            <translation>Usuário</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Senha</translation>
        </message>
        <message>
            <source>Network Proxy Authorization</source>
            <translation>Autenticação do proxy de rede</translation>
        </message>
    </context>
</TS>
