<?xml version="1.0" encoding="UTF-8"?>
<!-- The player's idle page: the collection at rest, with a search box. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-system="about:legacy-compat"/>

  <xsl:template match="/Records">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title>Collection</title>
        <style>
          body { margin: 0; padding: 14px 18px; line-height: 1.45; }
          a { text-decoration: none; }
          a:hover { text-decoration: underline; }
          h1 { font-size: 1.5em; margin: 0 0 10px; font-weight: 600; }
          h2 { font-size: 1.05em; margin: 16px 0 6px; font-weight: 600; opacity: .75;
               text-transform: uppercase; letter-spacing: .06em; }
          .counts { display: flex; gap: 12px; flex-wrap: wrap; }
          .count { border: 1px solid rgba(128,128,128,.3); border-radius: 8px;
                   padding: 8px 16px; min-width: 80px; }
          .count b { display: block; font-size: 1.6em; font-weight: 600; }
          .count span { opacity: .65; }
          form { margin: 12px 0 4px; display: flex; gap: 6px; }
          input[type=text] { flex: 1; max-width: 360px; padding: 5px 8px; font: inherit;
                             border: 1px solid rgba(128,128,128,.5); border-radius: 5px; }
          input[type=submit] { padding: 5px 14px; font: inherit; border-radius: 5px; }
          ol { margin: 0; padding-left: 22px; }
          li { padding: 1px 0; }
          .muted { opacity: .6; }
          .genres a { display: inline-block; margin: 0 10px 4px 0; }
        </style>
      </head>
      <body>
        <h1>Nothing is playing</h1>
        <xsl:apply-templates select="Collection"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Collection">
    <div class="counts">
      <div class="count"><b><xsl:value-of select="@TrackCount"/></b><span>tracks</span></div>
      <div class="count"><b><xsl:value-of select="@AlbumCount"/></b><span>albums</span></div>
      <div class="count"><b><xsl:value-of select="@ArtistPersonCount"/></b><span>artists</span></div>
      <div class="count"><b><xsl:value-of select="@PlaylistCount"/></b><span>playlists</span></div>
    </div>
    <form action="search">
      <input type="hidden" name="filter" value="Any CONTAINS @template=SearchResult.xsl@OR Any CONTAINS |"/>
      <input type="text" name="text_" placeholder="Search titles, artists, albums and genres"/>
      <input type="submit" value="Search"/>
    </form>
    <h2>Recently played</h2>
    <xsl:choose>
      <xsl:when test="RecentlyPlayed/Track">
        <ol>
          <xsl:for-each select="RecentlyPlayed/Track">
            <li><a href="Track.xsl?TrackID={@ID}"><xsl:value-of select="Title"/></a>
              <span class="muted"> · <xsl:value-of select="Artists/@Text"/></span>
              <xsl:if test="Album"><span class="muted"> · </span>
                <a href="Album.xsl?AlbumID={Album/@ID}"><xsl:value-of select="Album/Title"/></a></xsl:if>
              <span class="muted"> · <xsl:value-of select="LastPlayed"/></span></li>
          </xsl:for-each>
        </ol>
      </xsl:when>
      <xsl:otherwise><p class="muted">Nothing has been played yet.</p></xsl:otherwise>
    </xsl:choose>
    <xsl:if test="MostPlayed/Track">
      <h2>Most played</h2>
      <ol>
        <xsl:for-each select="MostPlayed/Track">
          <li><a href="Track.xsl?TrackID={@ID}"><xsl:value-of select="Title"/></a>
            <span class="muted"> · <xsl:value-of select="Artists/@Text"/> · <xsl:value-of select="PlayCount"/> plays</span></li>
        </xsl:for-each>
      </ol>
    </xsl:if>
    <xsl:if test="Genres/Genre">
      <h2>Genres</h2>
      <div class="genres">
        <xsl:for-each select="Genres/Genre">
          <a href="SearchResult.xsl?GenreID={@ID}"><xsl:value-of select="."/></a>
        </xsl:for-each>
      </div>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
