<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>misc</name>
    <message>
        <source>Downloads</source>
        <translation>下载</translation>
    </message>
</context>
</TS>
