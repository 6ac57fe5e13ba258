// vek's command handlers. Each takes the whole word vector of a line that has
// passed its argument check (word 0 the command word), turns the words into a
// kel, font, integers and colours through the registries and makes its gd call.
#pragma once

using vekhandler = void (*)(int count, char** words);

// Images and files (vekimagefiles.cpp).
void imagecreate(int, char**);
void imagecreatefromgd(int, char**);
void imagecreatefromgif(int, char**);
void imagecreatefrompng(int, char**);
void imagecreatefromxbm(int, char**);
void imagedestroy(int, char**);
void imagegd(int, char**);
void imagegif(int, char**);
void imagepng(int, char**);
void imagepngz(int, char**);

// Drawing, colours and queries (vekhandlers.cpp).
void imagearc(int, char**);
void imageblue(int, char**);
void imageboundssafe(int, char**);
void imagechar(int, char**);
void imagecharup(int, char**);
void imagecolorallocate(int, char**);
void imagecolorclosest(int, char**);
void imagecolordeallocate(int, char**);
void imagecolorexact(int, char**);
void imagecolorstotal(int, char**);
void imagecolortransparent(int, char**);
void imagecopy(int, char**);
void imagecopyresized(int, char**);
void imagedashedline(int, char**);
void imagefill(int, char**);
void imagefilledpolygon(int, char**);
void imagefilledrectangle(int, char**);
void imagefilltoborder(int, char**);
void imagegetinterlaced(int, char**);
void imagegetpixel(int, char**);
void imagegettransparent(int, char**);
void imagegreen(int, char**);
void imageinterlace(int, char**);
void imageline(int, char**);
void imagepolygon(int, char**);
void imagered(int, char**);
void imagerectangle(int, char**);
void imagesetbrush(int, char**);
void imagesetpixel(int, char**);
void imagesetstyle(int, char**);
void imagesettile(int, char**);
void imagestring(int, char**);
void imagestringup(int, char**);
void imagesx(int, char**);
void imagesy(int, char**);
void vekdebug(int, char**);
void vekstringcenter(int, char**);

// Silences libgd's own warnings so that standard error carries only vek's lines.
void veksilencegd();
