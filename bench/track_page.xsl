<?xml version="1.0" encoding="UTF-8"?>
<!-- A track page as the player shows it: title, album, artists with roles, genre, ratings,
     plays, the audio file and the album's pictures, with the player's link commands. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8" indent="no"/>
<xsl:template match="/Records">
<html><head><title><xsl:value-of select="Track/Title"/></title>
<style>body { font-family: sans-serif } td.k { color: #666 }</style></head>
<body><xsl:apply-templates select="Track"/></body></html>
</xsl:template>
<xsl:template match="Track">
<h1><a href="CMD:EDIT:Track,{@ID}"><xsl:value-of select="Title"/></a></h1>
<table>
<tr><td class="k">Artists</td><td><xsl:for-each select="Artists/Artist">
  <a href="QORartistPersonList.xsl?ArtistPersonID={@ID}"><xsl:value-of select="."/></a>
  <xsl:if test="@Role != ''"> (<xsl:value-of select="@Role"/>)</xsl:if>
  <xsl:if test="position() != last()">, </xsl:if></xsl:for-each></td></tr>
<tr><td class="k">Album</td><td><a href="CMD:EDIT:Album,{Album/@ID}"><xsl:value-of select="Album/Title"/></a>
  (<xsl:value-of select="Album/Artists/@Text"/>)</td></tr>
<tr><td class="k">Track</td><td><xsl:value-of select="Number"/> - <xsl:value-of select="Length"/></td></tr>
<tr><td class="k">Genre</td><td><xsl:value-of select="Genre"/></td></tr>
<tr><td class="k">Rating</td><td><a href="QOR:SETRATING:Track,{Rating/@ID},{@ID}">
  <xsl:choose><xsl:when test="Rating/@Image"><img src="{Rating/@Image}" alt="{Rating}"/></xsl:when>
  <xsl:otherwise><xsl:value-of select="Rating"/></xsl:otherwise></xsl:choose></a></td></tr>
<tr><td class="k">Album rating</td><td><a href="QOR:SETRATING:Album,{Album/Rating/@ID},{Album/@ID}">
  <xsl:value-of select="Album/Rating"/></a></td></tr>
<tr><td class="k">Played</td><td><xsl:value-of select="PlayCount"/> times, last <xsl:value-of select="LastPlayed"/></td></tr>
<tr><td class="k">File</td><td><a href="CMD:GOTOFOLDER:{AudioFile/@Folder}"><xsl:value-of select="AudioFile/@Path"/></a></td></tr>
</table>
<div class="images"><xsl:for-each select="Album/Images/Image">
  <a href="CMD:VIEWIMAGE:0,{../../@ID},{@Index}"><img src="{@File}" width="150"/></a>
</xsl:for-each></div>
</xsl:template>
</xsl:stylesheet>
