<?xml version="1.0" encoding="UTF-8"?>
<!-- What the explorer's own pages share: the page frame with its style, a table of tracks,
     the artist links and the cover. The explorer window shows rich text, so the style keeps
     to colours, sizes and table spacing. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:template name="page">
    <xsl:param name="title"/>
    <xsl:param name="body"/>
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title><xsl:value-of select="$title"/></title>
        <style>
          body { font-family: sans-serif; color: #202428; background-color: #ffffff; }
          a { color: #1f5fa8; text-decoration: none; }
          h1 { font-size: x-large; font-weight: 600; margin-bottom: 2px; }
          h2 { font-size: medium; font-weight: 600; color: #5a6068; margin-top: 16px;
               margin-bottom: 4px; }
          .sub { color: #5a6068; margin-top: 0; }
          .muted { color: #7a8088; }
          .label { color: #7a8088; padding-right: 16px; }
          th { text-align: left; color: #5a6068; font-weight: 600; padding-right: 14px;
               border-bottom: 1px solid #d0d4d8; }
          td { padding-right: 14px; }
          .num { text-align: right; }
          .edit { font-size: small; }
        </style>
      </head>
      <body>
        <xsl:copy-of select="$body"/>
      </body>
    </html>
  </xsl:template>

  <!-- The artists of a track or an album, each a link to the artist's page, with roles. -->
  <xsl:template name="artists">
    <xsl:param name="artists"/>
    <xsl:for-each select="$artists/Artist">
      <xsl:if test="position() &gt; 1">, </xsl:if>
      <a href="QORartistPersonList.xsl?ArtistPersonID={@ID}"><xsl:value-of select="."/></a>
      <xsl:if test="string(@Role) != ''">
        <span class="muted"> (<xsl:value-of select="@Role"/>)</span>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>

  <!-- The first picture of an album that can be shown. -->
  <xsl:template name="cover">
    <xsl:param name="album"/>
    <xsl:variable name="front" select="$album/Images/Image[@File][1]"/>
    <xsl:if test="$front">
      <img src="{$front/@File}" width="160" alt="Cover"/>
    </xsl:if>
  </xsl:template>

  <!-- A table of tracks; withAlbum adds each track's album. -->
  <xsl:template name="tracks">
    <xsl:param name="tracks"/>
    <xsl:param name="withAlbum" select="true()"/>
    <table cellspacing="0" cellpadding="3">
      <tr>
        <th class="num">#</th><th>Title</th><th>Artists</th>
        <xsl:if test="$withAlbum"><th>Album</th></xsl:if>
        <th>Genre</th><th class="num">Length</th><th>Rating</th><th></th>
      </tr>
      <xsl:for-each select="$tracks">
        <tr>
          <td class="num muted"><xsl:value-of select="Number"/></td>
          <td><a href="Track.xsl?TrackID={@ID}"><xsl:value-of select="Title"/></a></td>
          <td><xsl:call-template name="artists">
                <xsl:with-param name="artists" select="Artists"/>
              </xsl:call-template></td>
          <xsl:if test="$withAlbum">
            <td><a href="Album.xsl?AlbumID={Album/@ID}"><xsl:value-of select="Album/Title"/></a></td>
          </xsl:if>
          <td><xsl:if test="string(Genre/@ID) != ''">
                <a href="SearchResult.xsl?GenreID={Genre/@ID}"><xsl:value-of select="Genre"/></a>
              </xsl:if></td>
          <td class="num"><xsl:value-of select="Length"/></td>
          <td class="muted"><xsl:value-of select="Rating"/></td>
          <td class="edit"><a href="CMD:EDIT:Track,{@ID}">Edit</a></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>
</xsl:stylesheet>
