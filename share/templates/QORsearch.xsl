<?xml version="1.0" encoding="UTF-8"?>
<!-- The search page: each form's first line is the filter the player completes with the
     typed text (the second line, whose name ends in "_"): a search of the data server's
     grammar (dataserver/README.md) whose values the player puts in as quoted text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-system="about:legacy-compat"/>

  <xsl:template match="/Records">
    <html>
      <head>
        <meta charset="UTF-8"/>
        <title>Search for music</title>
        <style>
          body { margin: 0; padding: 14px 18px; line-height: 1.45; }
          a { text-decoration: none; }
          a:hover { text-decoration: underline; }
          h1 { font-size: 1.5em; margin: 0 0 4px; font-weight: 600; }
          p.hint { margin: 0 0 12px; opacity: .65; }
          form { display: flex; gap: 6px; align-items: center; margin: 6px 0; }
          form label { width: 80px; opacity: .75; }
          input[type=text] { flex: 1; max-width: 380px; padding: 5px 8px; font: inherit;
                             border: 1px solid rgba(128,128,128,.5); border-radius: 5px; }
          input[type=submit] { padding: 5px 14px; font: inherit; border-radius: 5px; }
          h2 { font-size: 1.05em; margin: 16px 0 6px; font-weight: 600; opacity: .75;
               text-transform: uppercase; letter-spacing: .06em; }
          .genres a { display: inline-block; margin: 0 10px 4px 0; }
        </style>
      </head>
      <body>
        <h1>Search for music</h1>
        <p class="hint">The text is found anywhere in the field, whatever its letter case.</p>
        <xsl:call-template name="search">
          <xsl:with-param name="label">Anything</xsl:with-param>
          <xsl:with-param name="filter">Any CONTAINS @template=SearchResult.xsl@OR Any CONTAINS |</xsl:with-param>
        </xsl:call-template>
        <xsl:call-template name="search">
          <xsl:with-param name="label">Title</xsl:with-param>
          <xsl:with-param name="filter">Title CONTAINS @template=SearchResult.xsl@OR Title CONTAINS |</xsl:with-param>
        </xsl:call-template>
        <xsl:call-template name="search">
          <xsl:with-param name="label">Artist</xsl:with-param>
          <xsl:with-param name="filter">Artist CONTAINS @template=SearchResult.xsl@OR Artist CONTAINS |</xsl:with-param>
        </xsl:call-template>
        <xsl:call-template name="search">
          <xsl:with-param name="label">Album</xsl:with-param>
          <xsl:with-param name="filter">Album CONTAINS @template=SearchResult.xsl@OR Album CONTAINS |</xsl:with-param>
        </xsl:call-template>
        <xsl:if test="Collection/Genres/Genre">
          <h2>Genres</h2>
          <div class="genres">
            <xsl:for-each select="Collection/Genres/Genre">
              <a href="SearchResult.xsl?GenreID={@ID}"><xsl:value-of select="."/></a>
            </xsl:for-each>
          </div>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <xsl:template name="search">
    <xsl:param name="label"/>
    <xsl:param name="filter"/>
    <form action="search">
      <input type="hidden" name="filter" value="{$filter}"/>
      <label><xsl:value-of select="$label"/></label>
      <input type="text" name="text_"/>
      <input type="submit" value="Search"/>
    </form>
  </xsl:template>
</xsl:stylesheet>
