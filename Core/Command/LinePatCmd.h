#pragma once
// LinePatCmd: adds a dash pattern to the dash-pattern list of the
// document's block, as the stroke editors do when the user defines a new
// pattern; undo removes it again. The change is published as
// "DashPatterns".

#include "Core/Db/Command.h"

namespace iw {

class DocMan;
class MName;

class LinePatCmd : public Command {
    IW_OBJECT_CLASS(LinePatCmd, classid::kLinePatCmd)
public:
    LinePatCmd() = default;
    ~LinePatCmd() override;

    void Do() override;
    void Undo() override;
    Object* GetPattern() const { return pattern_; }

private:
    friend LinePatCmd* NewLinePatCmd(DocMan* document, MName* name, Object* pattern);
    Object* pattern_ = nullptr;  // retained
};

// A command adding the pattern (retained); -108 when memory runs out.
LinePatCmd* NewLinePatCmd(DocMan* document, MName* name, Object* pattern);

}  // namespace iw
