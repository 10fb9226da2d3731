/*
 * Copies the template character by character and puts the next argument in place of each
 * conversion, with text or number chosen by the argument's type rather than by the letter.
 */
#include "Core/Resources/TemplateText.h"

namespace iw {

std::string FillTemplate(std::string_view tmpl, std::initializer_list<TemplateArg> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (c != '%' || i + 1 == tmpl.size()) {
            out.push_back(c);
            continue;
        }
        char k = tmpl[i + 1];
        if (k == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        if (k != 's' && k != 'd' && k != 'c') {
            // Only the "%" is copied here; the next round takes the character after it, so "%5d"
            // stays "%5d" and uses no argument.
            out.push_back(c);
            continue;
        }
        ++i;
        if (next == args.end())
            continue;
        const TemplateArg& a = *next++;
        if (k == 's')
            out.append(a.isText ? std::string(a.text) : std::to_string(a.number));
        else if (k == 'd')
            out.append(a.isText ? std::string(a.text) : std::to_string(a.number));
        else
            out.push_back(a.isText ? (a.text.empty() ? '\0' : a.text[0]) : char(a.number));
    }
    return out;
}

}  // namespace iw
