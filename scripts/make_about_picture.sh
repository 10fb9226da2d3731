#!/bin/sh
# Draws the pictures of the start-up splash and the about box,
# resources/lang/English/pictures/splash.png and about.png (500 x 300 each),
# with ImageMagick and the DejaVu fonts. Both share the artwork; the about
# box's picture adds what only the about box acts on, at fixed spots
# (client pixels, right and bottom edges excluded):
#   (481,41)-(499,65)    the credits' start/stop switch (two bars)
#   (73,153)-(235,170)   the product's web page (its label)
#   (443,151)-(493,176)  the maker's web site (the badge)
#   (10,195)-(200,275)   the scrolling credits (drawn by the program)
# The splash acts on none of them, so its picture shows none.
# The texts of the bottom left (splash) and bottom right (about box) are
# drawn by the program from the language resources, on the white panel.
#
# Run from the repository root:  sh scripts/make_about_picture.sh
set -eu
dir=resources/lang/English/pictures
fonts=/usr/share/fonts/truetype/dejavu
mkdir -p "$dir"
base=$(mktemp --suffix=.png)
trap 'rm -f "$base"' EXIT
convert -size 500x300 xc:white \
  \( -size 500x140 gradient:'#14213d-#2b4c7e' \) -geometry +0+0 -composite \
  -fill '#e9eef5' -draw 'rectangle 0,140 499,184' \
  -fill '#c8d3e2' -draw 'rectangle 0,184 499,185' \
  -stroke '#f2b134' -strokewidth 5 -fill none \
  -draw 'path "M 22,112 C 44,44 84,124 128,58"' \
  -stroke none -fill '#f2b134' -draw 'polygon 120,56 138,44 134,66' \
  -font "$fonts/DejaVuSerif-BoldItalic.ttf" -pointsize 54 -fill white \
  -annotate +150+92 'Inkwright' \
  -font "$fonts/DejaVuSans.ttf" -pointsize 15 -fill '#c8d3e2' \
  -annotate +154+120 'vector illustration' \
  "png24:$base"
convert "$base" -strip -depth 8 -define png:color-type=2 "$dir/splash.png"
echo "wrote $dir/splash.png"
convert "$base" \
  -fill '#c8d3e2' -draw 'rectangle 484,45 489,61' -draw 'rectangle 492,45 497,61' \
  -font "$fonts/DejaVuSans.ttf" -pointsize 12 -fill '#1d4f91' \
  -annotate +76+166 'The Inkwright home page' \
  -stroke '#1d4f91' -strokewidth 1 -draw 'line 76,168 232,168' -stroke none \
  -fill '#14213d' -draw 'roundrectangle 443,151 492,175 5,5' \
  -font "$fonts/DejaVuSans-Bold.ttf" -pointsize 9 -fill white \
  -annotate +448+167 'Corvane' \
  -strip -depth 8 -define png:color-type=2 "$dir/about.png"
echo "wrote $dir/about.png"
