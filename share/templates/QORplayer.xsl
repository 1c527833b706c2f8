<?xml version="1.0" encoding="UTF-8"?>
<!-- The player's track page: the playing track with its album, artists, ratings, plays and
     file. Every text of the collection is written with xsl:value-of, so it stays text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-system="about:legacy-compat"/>

  <xsl:template match="/Records">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title>Track</title>
        <style>
          body { margin: 0; padding: 14px 18px; line-height: 1.45; }
          a { text-decoration: none; }
          a:hover { text-decoration: underline; }
          .track { display: flex; gap: 18px; align-items: flex-start; }
          .cover { flex: none; width: 168px; }
          .cover img.front { width: 168px; height: 168px; object-fit: cover; border-radius: 6px;
                             box-shadow: 0 2px 8px rgba(0,0,0,.25); display: block; }
          .thumbs { margin-top: 6px; display: flex; gap: 4px; flex-wrap: wrap; }
          .thumbs img { width: 36px; height: 36px; object-fit: cover; border-radius: 3px;
                        opacity: .85; }
          .details { flex: 1; min-width: 0; }
          h1 { font-size: 1.7em; margin: 0 0 2px; font-weight: 600; }
          .by { font-size: 1.1em; margin-bottom: 10px; }
          .role { opacity: .6; font-size: .85em; }
          table.facts { border-collapse: collapse; }
          table.facts th { text-align: left; font-weight: normal; opacity: .6;
                           padding: 2px 14px 2px 0; vertical-align: top; white-space: nowrap; }
          table.facts td { padding: 2px 0; vertical-align: top; }
          .rating img { vertical-align: middle; }
          .rating .unrated { opacity: .55; font-style: italic; }
          .actions { margin-top: 12px; display: flex; gap: 14px; flex-wrap: wrap; }
          .actions a img { width: 16px; height: 16px; vertical-align: -3px; margin-right: 4px; }
          .file { margin-top: 10px; font-size: .9em; opacity: .8; word-break: break-all; }
          .missing { padding: 30px; opacity: .6; }
        </style>
      </head>
      <body>
        <xsl:choose>
          <xsl:when test="Track"><xsl:apply-templates select="Track"/></xsl:when>
          <xsl:otherwise><p class="missing">This track is not in the collection.</p></xsl:otherwise>
        </xsl:choose>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Track">
    <div class="track">
      <div class="cover">
        <xsl:choose>
          <xsl:when test="Album/Images/Image[@File]">
            <xsl:variable name="front" select="Album/Images/Image[@File][1]"/>
            <a href="CMD:VIEWIMAGE:0,{Album/@ID},{$front/@Index}" title="Album pictures">
              <img class="front" src="file://{$front/@File}" alt="Cover"/>
            </a>
            <div class="thumbs">
              <xsl:for-each select="Album/Images/Image[@File][position() &gt; 1]">
                <a href="CMD:VIEWIMAGE:0,{../../@ID},{@Index}" title="Album picture {@Index}">
                  <img src="file://{@File}" alt="Picture {@Index}"/>
                </a>
              </xsl:for-each>
            </div>
          </xsl:when>
          <xsl:otherwise><img class="front" src="img/nocover.png" alt="No cover"/></xsl:otherwise>
        </xsl:choose>
      </div>
      <div class="details">
        <h1><xsl:value-of select="Title"/></h1>
        <div class="by"><xsl:apply-templates select="Artists"/></div>
        <table class="facts">
          <xsl:if test="Album">
            <tr><th>Album</th>
              <td><a href="Album.xsl?AlbumID={Album/@ID}"><xsl:value-of select="Album/Title"/></a>
                <xsl:if test="Album/Artists/Artist">
                  <span class="role"> by </span><xsl:apply-templates select="Album/Artists"/>
                </xsl:if>
              </td></tr>
          </xsl:if>
          <xsl:if test="string(Album/Released) != ''">
            <tr><th>Year</th><td><xsl:value-of select="substring(Album/Released, 1, 4)"/></td></tr>
          </xsl:if>
          <xsl:if test="string(Genre) != ''">
            <tr><th>Genre</th>
              <td><a href="SearchResult.xsl?GenreID={Genre/@ID}"><xsl:value-of select="Genre"/></a></td></tr>
          </xsl:if>
          <tr><th>Track</th>
            <td><xsl:value-of select="Number"/>
              <xsl:if test="string(Length) != ''"> · <xsl:value-of select="Length"/></xsl:if></td></tr>
          <tr><th>Track rating</th>
            <td class="rating"><xsl:apply-templates select="Rating">
              <xsl:with-param name="link" select="concat('QOR:SETRATING:Track,', Rating/@ID, ',', @ID)"/>
            </xsl:apply-templates></td></tr>
          <xsl:if test="Album">
            <tr><th>Album rating</th>
              <td class="rating"><xsl:apply-templates select="Album/Rating">
                <xsl:with-param name="link" select="concat('QOR:SETRATING:Album,', Album/Rating/@ID, ',', Album/@ID)"/>
              </xsl:apply-templates></td></tr>
          </xsl:if>
          <tr><th>Played</th>
            <td><xsl:call-template name="times"><xsl:with-param name="n" select="PlayCount"/></xsl:call-template>
              <xsl:if test="string(LastPlayed) != ''">, last on <xsl:value-of select="LastPlayed"/></xsl:if>
              <xsl:if test="Album"> <span class="role"> (album <xsl:call-template name="times"><xsl:with-param name="n" select="Album/PlayCount"/></xsl:call-template>)</span></xsl:if>
            </td></tr>
        </table>
        <div class="actions">
          <a href="CMD:EDIT:Track,{@ID}"><img src="img/edit.png" alt=""/>Edit track</a>
          <xsl:if test="Album">
            <a href="CMD:EDIT:Album,{Album/@ID}"><img src="img/edit.png" alt=""/>Edit album</a>
          </xsl:if>
          <a href="Track.xsl?TrackID={@ID}"><img src="img/details.png" alt=""/>Details</a>
          <xsl:if test="string(AudioFile/@Path) != ''">
            <a><xsl:attribute name="href">CMD:GOTOFOLDER:<xsl:call-template name="folder-of"><xsl:with-param name="path" select="AudioFile/@Path"/></xsl:call-template></xsl:attribute><img src="img/folder.png" alt=""/>Open folder</a>
          </xsl:if>
        </div>
        <xsl:if test="string(AudioFile/@Path) != ''">
          <div class="file"><xsl:value-of select="AudioFile/@Path"/></div>
        </xsl:if>
      </div>
    </div>
  </xsl:template>

  <!-- Artists, each a link to their page, with their roles. -->
  <xsl:template match="Artists">
    <xsl:for-each select="Artist">
      <xsl:if test="position() &gt; 1">
        <xsl:choose>
          <xsl:when test="position() = last()"> &amp; </xsl:when>
          <xsl:otherwise>, </xsl:otherwise>
        </xsl:choose>
      </xsl:if>
      <a href="QORartistPersonList.xsl?ArtistPersonID={@ID}"><xsl:value-of select="."/></a>
      <xsl:if test="string(@Role) != ''"> <span class="role">(<xsl:value-of select="@Role"/>)</span></xsl:if>
    </xsl:for-each>
  </xsl:template>

  <!-- A rating as its picture (or its name), a link that opens the rating menu. -->
  <xsl:template match="Rating">
    <xsl:param name="link"/>
    <a href="{$link}" title="Change the rating">
      <xsl:choose>
        <xsl:when test="@Image"><img src="file://{@Image}" alt="{.}"/></xsl:when>
        <xsl:when test="string(.) != ''"><xsl:value-of select="."/></xsl:when>
        <xsl:otherwise><span class="unrated">Not rated</span></xsl:otherwise>
      </xsl:choose>
    </a>
  </xsl:template>

  <xsl:template name="times">
    <xsl:param name="n"/>
    <xsl:choose>
      <xsl:when test="number($n) = 1">once</xsl:when>
      <xsl:when test="string($n) = '' or number($n) = 0">never</xsl:when>
      <xsl:otherwise><xsl:value-of select="$n"/> times</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The folder of a file path, with its final "/". -->
  <xsl:template name="folder-of">
    <xsl:param name="path"/>
    <xsl:if test="contains($path, '/')">
      <xsl:value-of select="substring-before($path, '/')"/>
      <xsl:text>/</xsl:text>
      <xsl:call-template name="folder-of">
        <xsl:with-param name="path" select="substring-after($path, '/')"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
