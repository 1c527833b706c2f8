<?xml version="1.0" encoding="UTF-8"?>
<!-- The tracks a search found (a search filter or "GenreID=n"), by title. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ExplorerCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:template match="/Records">
    <xsl:call-template name="page">
      <xsl:with-param name="title">Search results</xsl:with-param>
      <xsl:with-param name="body">
        <h1>Search results</h1>
        <p class="sub">
          <xsl:choose>
            <xsl:when test="Search/@Count = 0">No track matches the search.</xsl:when>
            <xsl:when test="Search/@Count = 1">One track found.</xsl:when>
            <xsl:when test="Search/@Count = Search/@Limit">
              The first <xsl:value-of select="Search/@Count"/> tracks found; narrow the search
              to see the others.
            </xsl:when>
            <xsl:otherwise><xsl:value-of select="Search/@Count"/> tracks found.</xsl:otherwise>
          </xsl:choose>
        </p>
        <xsl:if test="Search/Track">
          <xsl:call-template name="tracks">
            <xsl:with-param name="tracks" select="Search/Track"/>
          </xsl:call-template>
        </xsl:if>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>
</xsl:stylesheet>
