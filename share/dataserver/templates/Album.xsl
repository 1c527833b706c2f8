<?xml version="1.0" encoding="UTF-8"?>
<!-- An album's page in the explorer ("AlbumID=n"): cover, artists and its tracks. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ExplorerCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:template match="/Records">
    <xsl:call-template name="page">
      <xsl:with-param name="title" select="Album/Title"/>
      <xsl:with-param name="body">
        <xsl:choose>
          <xsl:when test="Album"><xsl:apply-templates select="Album"/></xsl:when>
          <xsl:otherwise><p class="muted">This album is not in the collection.</p></xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>

  <xsl:template match="Album">
    <table cellspacing="0" cellpadding="0">
      <tr>
        <td valign="top" style="padding-right: 18px;">
          <xsl:call-template name="cover">
            <xsl:with-param name="album" select="."/>
          </xsl:call-template>
        </td>
        <td valign="top">
          <h1><xsl:value-of select="Title"/></h1>
          <p class="sub">
            <xsl:call-template name="artists">
              <xsl:with-param name="artists" select="Artists"/>
            </xsl:call-template>
          </p>
          <p class="muted">
            <xsl:value-of select="count(Tracks/Track)"/> tracks
            <xsl:if test="string(Rating) != ''"> · rated <xsl:value-of select="Rating"/></xsl:if>
            · played <xsl:value-of select="PlayCount"/> times
          </p>
          <p class="edit"><a href="CMD:EDIT:Album,{@ID}">Edit album</a></p>
        </td>
      </tr>
    </table>
    <h2>Tracks</h2>
    <xsl:call-template name="tracks">
      <xsl:with-param name="tracks" select="Tracks/Track"/>
      <xsl:with-param name="withAlbum" select="false()"/>
    </xsl:call-template>
  </xsl:template>
</xsl:stylesheet>
