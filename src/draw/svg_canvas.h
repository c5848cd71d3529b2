// What every picture of this folder writes with: text made safe for XML, coordinates to one
// decimal, and a body of elements added one by one.
#pragma once
#include <string>

namespace ancestral {

// `text` with & < > " escaped; control bytes, which XML does not allow, as "?".
std::string Escape(const std::string& text);

// A coordinate with one decimal.
std::string Number(double value);

struct Canvas {
  std::string body;
  void Add(const std::string& element) { body += element + "\n"; }
  void Line(double x1, double y1, double x2, double y2, const std::string& style);
  void Text(double x, double y, const std::string& text, const std::string& style);
  void Rect(double x, double y, double width, double height, const std::string& style);
};

// The document around a body: an SVG of the given size on a white ground, in a sans-serif font;
// with `scale` below 1, shown that much smaller (its coordinates unchanged).
std::string SvgDocument(double width, double height, const std::string& body, double scale = 1.0);

}  // namespace ancestral
