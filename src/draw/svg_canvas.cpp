/*
 * Turns text, numbers and shapes into SVG markup: each drawing call appends one element to a
 * shared body, and SvgDocument wraps a finished body in the root element over a white ground, so
 * later elements paint over earlier ones.
 */
#include "draw/svg_canvas.h"

#include <cstdio>

namespace ancestral {

// Works on unsigned bytes, so the bytes of UTF-8 letters (0x80 and up) pass through instead of
// counting as control bytes. A line break becomes "?", while a tab stays.
std::string Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += (c < 0x20 && c != '\t') ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

void Canvas::Line(double x1, double y1, double x2, double y2, const std::string& style) {
  Add("<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" +
      Number(y2) + "\" " + style + "/>");
}

void Canvas::Text(double x, double y, const std::string& text, const std::string& style) {
  Add("<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + Escape(text) + "</text>");
}

void Canvas::Rect(double x, double y, double width, double height, const std::string& style) {
  Add("<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) + "\" height=\"" +
      Number(height) + "\" " + style + "/>");
}

std::string SvgDocument(double width, double height, const std::string& body, double scale) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  // The scale touches the outer size but not the viewBox: a width of 800 at scale 0.5 gives width
  // 400.0 and a viewBox still 800.0 wide.
  out += Number(width * scale);
  out += "\" height=\"";
  out += Number(height * scale);
  out += "\" viewBox=\"0 0 ";
  out += Number(width);
  out += " ";
  out += Number(height);
  out += "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += body;
  out += "</svg>\n";
  return out;
}

}  // namespace ancestral
