<?xml version="1.0" encoding="UTF-8"?>
<!-- A track's page in the explorer ("TrackID=n"): its facts, its artists and its album. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ExplorerCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:template match="/Records">
    <xsl:call-template name="page">
      <xsl:with-param name="title" select="Track/Title"/>
      <xsl:with-param name="body">
        <xsl:choose>
          <xsl:when test="Track"><xsl:apply-templates select="Track"/></xsl:when>
          <xsl:otherwise><p class="muted">This track is not in the collection.</p></xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>

  <xsl:template match="Track">
    <table cellspacing="0" cellpadding="0">
      <tr>
        <td valign="top" style="padding-right: 18px;">
          <xsl:call-template name="cover">
            <xsl:with-param name="album" select="Album"/>
          </xsl:call-template>
        </td>
        <td valign="top">
          <h1><xsl:value-of select="Title"/></h1>
          <p class="sub">
            <xsl:call-template name="artists">
              <xsl:with-param name="artists" select="Artists"/>
            </xsl:call-template>
          </p>
          <table cellspacing="0" cellpadding="2">
            <xsl:if test="Album">
              <tr><td class="label">Album</td>
                <td><a href="Album.xsl?AlbumID={Album/@ID}"><xsl:value-of select="Album/Title"/></a>
                  <span class="muted"> · <xsl:value-of select="Album/Artists/@Text"/></span></td></tr>
            </xsl:if>
            <tr><td class="label">Track</td><td><xsl:value-of select="Number"/></td></tr>
            <tr><td class="label">Length</td><td><xsl:value-of select="Length"/></td></tr>
            <tr><td class="label">Genre</td>
              <td><xsl:if test="string(Genre/@ID) != ''">
                    <a href="SearchResult.xsl?GenreID={Genre/@ID}"><xsl:value-of select="Genre"/></a>
                  </xsl:if></td></tr>
            <tr><td class="label">Rating</td>
              <td><xsl:if test="Rating/@Image"><img src="{Rating/@Image}" alt=""/> </xsl:if>
                <xsl:value-of select="Rating"/>
                <xsl:if test="string(Rating) = ''"><span class="muted">Not rated</span></xsl:if></td></tr>
            <tr><td class="label">Played</td>
              <td><xsl:value-of select="PlayCount"/> times
                <xsl:if test="string(LastPlayed) != ''">
                  <span class="muted">, last on <xsl:value-of select="LastPlayed"/></span>
                </xsl:if></td></tr>
            <tr><td class="label">File</td>
              <td class="muted"><xsl:value-of select="AudioFile/@Path"/></td></tr>
          </table>
          <p class="edit">
            <a href="CMD:EDIT:Track,{@ID}">Edit track</a>
            <xsl:if test="Album"> · <a href="CMD:EDIT:Album,{Album/@ID}">Edit album</a></xsl:if>
          </p>
        </td>
      </tr>
    </table>
  </xsl:template>
</xsl:stylesheet>
