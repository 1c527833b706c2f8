<?xml version="1.0" encoding="UTF-8"?>
<!-- An artist's page: the albums and tracks of one artist person. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-system="about:legacy-compat"/>

  <xsl:template match="/Records">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title><xsl:value-of select="Artist/Name"/></title>
        <style>
          body { margin: 0; padding: 14px 18px; line-height: 1.45; }
          a { text-decoration: none; }
          a:hover { text-decoration: underline; }
          h1 { font-size: 1.6em; margin: 0 0 8px; font-weight: 600; }
          h2 { font-size: 1.05em; margin: 16px 0 6px; font-weight: 600; opacity: .75;
               text-transform: uppercase; letter-spacing: .06em; }
          table { border-collapse: collapse; }
          td { padding: 2px 14px 2px 0; vertical-align: top; }
          .muted { opacity: .6; }
        </style>
      </head>
      <body>
        <xsl:choose>
          <xsl:when test="Artist"><xsl:apply-templates select="Artist"/></xsl:when>
          <xsl:otherwise><p class="muted">This artist is not in the collection.</p></xsl:otherwise>
        </xsl:choose>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Artist">
    <h1><xsl:value-of select="Name"/></h1>
    <h2>Albums</h2>
    <table>
      <xsl:for-each select="Albums/Album">
        <tr><td><a href="Album.xsl?AlbumID={@ID}"><xsl:value-of select="Title"/></a></td>
          <td class="muted"><xsl:value-of select="Artists/@Text"/></td>
          <td class="muted"><xsl:value-of select="Rating"/></td></tr>
      </xsl:for-each>
    </table>
    <h2>Tracks</h2>
    <table>
      <xsl:for-each select="Tracks/Track">
        <tr><td><a href="Track.xsl?TrackID={@ID}"><xsl:value-of select="Title"/></a></td>
          <td class="muted"><xsl:value-of select="Length"/></td>
          <td><a href="Album.xsl?AlbumID={Album/@ID}"><xsl:value-of select="Album/Title"/></a></td>
          <td class="muted"><xsl:for-each select="Artists/Artist[@ID = current()/ancestor::Artist/@ID][string(@Role) != '']"><xsl:value-of select="@Role"/></xsl:for-each></td>
          <td><a href="CMD:EDIT:Track,{@ID}">Edit</a></td></tr>
      </xsl:for-each>
    </table>
  </xsl:template>
</xsl:stylesheet>
