#pragma once
// Fills a text template of the language resources ("%s", "%d", "%c" and
// "%%") with arguments in order. Templates come from resource files, so
// they are never handed to printf: a conversion without an argument gives
// nothing and any other "%" sequence stays as it is.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace iw {

struct TemplateArg {
    TemplateArg(int32_t v) : isText(false), number(v) {}  // NOLINT: implicit by design
    TemplateArg(std::string_view v) : isText(true), text(v) {}  // NOLINT
    TemplateArg(const char* v) : isText(true), text(v ? v : "") {}  // NOLINT
    TemplateArg(const std::string& v) : isText(true), text(v) {}  // NOLINT
    bool isText;
    int32_t number = 0;
    std::string_view text;
};

std::string FillTemplate(std::string_view tmpl, std::initializer_list<TemplateArg> args);

}  // namespace iw
