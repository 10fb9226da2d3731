/*
 * Fills dialog list boxes with the names of a folder's files, turns the user's selection back into
 * file channels and places those files in a document. A list holds bare file names, so filling it
 * and reading its selection must work from the same folder, which both build from a string of the
 * language resources. The rest stands alone: measuring and drawing check-box style list items,
 * changing the current page's size through a command, joining element names into text, and setting
 * icons on buttons and static controls.
 */
#include "Win/Framework/DialogLists.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/ImportBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "import/FileRecognition.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace dialoglists_detail {

// NameOf reads an element's name under this tag when the element is not a string itself.
constexpr TagId kTagName = 801;

// An empty string stands for an empty item as well as for an index the list rejects, because both
// give a length of 0 or less.
std::string ItemText(plat::WindowId list, int32_t index) {
    const intptr_t length = plat::send(list, plat::Ev::Control, plat::LB_GETTEXTLEN, uintptr_t(index), 0);
    if (length <= 0)
        return {};
    // The reported length leaves out the terminating zero that LB_GETTEXT writes, hence the extra
    // byte.
    std::string text(size_t(length) + 1, '\0');
    plat::send(list, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    // The reported length may exceed the text actually copied, so the string is cut at its
    // terminator and keeps no trailing zero bytes.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A string object is its own name; other elements are asked for their name tag. A null element, a
// tag that is no string or a failing GetTag gives an empty name, so callers need no handling of
// their own.
std::string NameOf(Object* element) {
    if (!element)
        return {};
    if (auto* u = ObjectCast<UString>(element))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(element))
        return m->GetString();
    try {
        TagValue v;
        element->GetTag(kTagName, &v);
        if (auto* u = ObjectCast<UString>(v.AsObject()))
            return u->GetString();
        if (auto* m = ObjectCast<MString>(v.AsObject()))
            return m->GetString();
    } catch (const ExceptionRec&) {
    }
    return {};
}

// Icons are made once per name and size and kept for the run, as shared
// icons are.
plat::IconId SharedIcon(const std::string& name, int32_t px) {
    static std::map<std::pair<std::string, int32_t>, plat::IconId> made;
    auto key = std::make_pair(name, px);
    if (auto it = made.find(key); it != made.end())
        return it->second;
    plat::ResId id;
    char* end = nullptr;
    const unsigned long number = std::strtoul(name.c_str(), &end, 10);
    // Only a name that is a number to its last character and fits 16 bits counts as a resource
    // number: "120" looks up id 120, while "12a" and "70000" are looked up as names.
    if (!name.empty() && end && *end == '\0' && number <= 0xFFFF)
        id = plat::ResId(uint32_t(number));
    else
        id.name = name;
    plat::Bitmap image;
    // The language module is asked first; the program's own icon serves only when that has none.
    for (const plat::Module* module : {GetLanguageModule(), GetProgramModule()})
        if (module && image.empty())
            image = module->icon(id, px);
    const plat::IconId icon = image.empty() ? 0 : plat::createIcon(image);
    // A failed lookup is not remembered, so a later call for the same name and size searches the
    // modules again.
    if (icon)
        made.emplace(key, icon);
    return icon;
}

}  // namespace dialoglists_detail

namespace dl = dialoglists_detail;

// Answers the item height through measure, using the parent's font, or the list's own when it has
// no parent. An absent or empty font falls back to the default GUI font.
int32_t MeasureOwnerDrawItem(plat::WindowId listBox, plat::MeasureItemStruct* measure) {
    if (!measure)
        return 1;
    std::unique_ptr<plat::DC> dc = plat::DC::screenInfo();
    const plat::WindowId parent = plat::parent(listBox);
    const auto* font = reinterpret_cast<const plat::Font*>(plat::send(parent ? parent : listBox, plat::Ev::GetFont, 0, 0, 0));
    dc->setFont(font && !font->empty() ? *font : plat::stockFont(plat::DEFAULT_GUI_FONT));
    const plat::TextMetrics tm = dc->textMetrics();
    // The descent is left out to keep rows tight: a height of 16 with a descent of 3 gives 13. At
    // least 1 is kept, so that an item never has zero height.
    measure->itemHeight = uint32_t(std::max(1, tm.height - tm.descent));
    return 1;
}

// Draws one item as a check box with its text, where selected means ticked. Requests that concern
// only the focus, and the negative item id of an empty list, draw nothing but still count as
// handled.
int32_t DrawOwnerDrawItem(const plat::DrawItemStruct* draw) {
    if (!draw || !draw->dc || draw->itemId < 0 || !(draw->itemAction & (plat::ODA_DRAWENTIRE | plat::ODA_SELECT)))
        return 1;
    plat::DC& dc = *draw->dc;
    const plat::Rect r = draw->rect;
    const bool disabled = (draw->itemState & plat::ODS_DISABLED) != 0;
    // The box, as high as the item less a pixel above and below.
    const plat::Rect box{r.left + 1, r.top + 1, r.left + (r.bottom - r.top - 1), r.bottom - 1};
    // setPen hands back the pen it replaces. That one is restored before the tick is drawn, which
    // would otherwise take the shadow colour of the frame.
    const plat::Pen pen = dc.setPen({plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNSHADOW)});
    dc.rectangle(box);
    dc.setPen(pen);
    if (draw->itemState & plat::ODS_SELECTED) {
        const plat::Pen before = disabled ? dc.setPen({plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_GRAYTEXT)}) : dc.pen();
        const int32_t b = box.right, t = box.top;
        // The tick is made of short vertical strokes. These five step left and down from the upper
        // right to the low point, and the two after the loop rise again to the left. The offsets
        // are fixed and do not scale: an item 13 high at 0,0 has its box from 1 to 12, so the
        // first stroke starts at 9,3 and the last of the five at 5,7.
        for (int32_t i = 0; i < 5; ++i) {
            dc.moveTo({b - 3 - i, t + 2 + i});
            dc.lineTo({b - 3 - i, t + 5 + i});
        }
        dc.moveTo({b - 8, t + 7});
        dc.lineTo({b - 8, t + 4});
        dc.moveTo({b - 9, t + 6});
        dc.lineTo({b - 9, t + 3});
        dc.setPen(before);
    }
    const std::string text = dl::ItemText(draw->item, draw->itemId);
    if (!text.empty()) {
        const int32_t height = dc.textMetrics().height;
        const plat::Color old = dc.setTextColor(disabled ? plat::sysColor(plat::COLOR_GRAYTEXT) : dc.textColor());
        dc.setBkMode(plat::TRANSPARENT);
        dc.textOut({box.right + 2, (r.bottom + r.top - height) / 2}, text);
        dc.setTextColor(old);
    }
    return 1;
}

// Gives the folder named by the item of the dialog folder list, below the language folder. An item
// that cannot be loaded or is empty gives the language folder itself.
std::filesystem::path BuildAppFilePath(int32_t item) {
    std::filesystem::path folder = GetAppFolderPath(kAppFolderLanguage);
    std::string name;
    try {
        name = LoadLanguageListString(kDialogFolderList, item);
    } catch (const ExceptionRec&) {
        name.clear();
    }
    // The item's names are separated by backslashes, as the resources give
    // them; each becomes a component below the language folder (a leading
    // separator would otherwise make the path absolute, and "." and ".."
    // are left out so that the path stays inside the language folder).
    std::filesystem::path path = folder;
    size_t at = 0;
    // A trailing separator leaves at equal to the size, which yields one last empty part and ends
    // the loop. For example, "\A\..\B" adds only A and B.
    while (at <= name.size()) {
        const size_t end = name.find_first_of("\\/", at);
        const std::string part = name.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!part.empty() && part != "." && part != "..")
            path /= part;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return path;
}

void FillFileListBoxFromFolder(plat::WindowId dialog, uint32_t listId, const std::filesystem::path& folder) {
    if (!plat::dlgItem(dialog, listId) || folder.empty())
        return;
    std::vector<std::string> names;
    // With the error code a folder that is missing or cannot be opened reads as having no entries,
    // so the list ends up empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError))
            continue;
        // Read-write files only, as the system's directory listing gives them.
        if (::access(entry.path().c_str(), R_OK | W_OK) != 0)
            continue;
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting makes the order in which names are added
    // repeatable.
    std::sort(names.begin(), names.end());
    // The list shows this folder only: what an earlier folder put there goes.
    plat::sendDlgItem(dialog, listId, plat::Ev::Control, plat::LB_RESETCONTENT, 0, 0);
    for (const std::string& name : names)
        plat::sendDlgItem(dialog, listId, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
}

void FillFileListBox(plat::WindowId dialog, uint32_t listId, int32_t folderItem) {
    FillFileListBoxFromFolder(dialog, listId, BuildAppFilePath(folderItem));
}

// Replaces the contents of out with one file channel per selected name. It is emptied before the
// control is looked up, so a missing list or selection leaves it empty and not with earlier
// results.
void GetListBoxSelectionFromFolder(plat::WindowId dialog, uint32_t listId, MList* out,
                                   const std::filesystem::path& folder) {
    if (!out)
        return;
    out->RemoveAll();
    const plat::WindowId list = plat::dlgItem(dialog, listId);
    if (!list)
        return;
    std::vector<int32_t> selected;
    if (plat::style(list) & (plat::LBS_MULTIPLESEL | plat::LBS_EXTENDEDSEL)) {
        const intptr_t count = plat::send(list, plat::Ev::Control, plat::LB_GETSELCOUNT, 0, 0);
        if (count > 0) {
            selected.assign(size_t(count), 0);
            const intptr_t got = plat::send(list, plat::Ev::Control, plat::LB_GETSELITEMS, uintptr_t(count),
                                            reinterpret_cast<intptr_t>(selected.data()));
            // The list may copy fewer indices than it counted, or answer a negative error; without
            // the cut, leftover zeros would read as selections of the first item.
            selected.resize(size_t(std::clamp<intptr_t>(got, 0, count)));
        }
    } else if (const intptr_t sel = plat::send(list, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0); sel >= 0) {
        selected.push_back(int32_t(sel));
    }
    if (selected.empty())
        return;
    OPtr<MDirectory> dir(NewMDirectory(nullptr, folder.string()));
    MName* type = MNameIntern("DataTypeIPTC");
    for (int32_t index : selected) {
        const std::string name = dl::ItemText(list, index);
        if (name.empty())
            continue;
        OPtr<IWFile> file = NewIWFile(name, dir.get());
        file->AccessDataType(&type, false);
        OPtr<FileChannel> channel(NewFileChannel(file.get()));
        out->Append(channel.get());
    }
}

// The folder item must be the one the list was filled with, or the names are resolved in the wrong
// folder.
void GetListBoxSelection(plat::WindowId dialog, uint32_t listId, MList* out, int32_t folderItem) {
    GetListBoxSelectionFromFolder(dialog, listId, out, BuildAppFilePath(folderItem));
}

// Returns how many files were placed, which can be fewer than the list holds.
int32_t PlaceFilesInDocument(DocMan* document, MList* files) {
    if (!document || !files)
        return 0;
    MName* name = GetCommandName(kPlaceFilesUndoItem);
    int32_t placed = 0;
    for (int32_t i = 0; i < files->Count(); ++i) {
        // Each file on its own: one that cannot be read or placed is skipped.
        try {
            auto* channel = ObjectCast<FileChannel>(files->At(i));
            MFile* file = channel ? channel->GetFile() : nullptr;
            if (!file)
                continue;
            OPtr<Object> header = ReadFileAsType(RecogniseFileDataType(file), file);
            if (!header)
                continue;
            // The stack position shows whether placing did anything: going from 4 to 5 counts,
            // staying at 4 does not. Without a command stack, a file counts once placing returns
            // without an exception.
            const int32_t before = document->GetCommandStack() ? document->GetCommandStack()->GetPosition() : 0;
            PlaceFileCmd(document, name, header.get(), 2, FixedPoint{}, FixedRect{}, false);
            if (!document->GetCommandStack() || document->GetCommandStack()->GetPosition() != before)
                ++placed;
        } catch (const ExceptionRec&) {
        }
    }
    return placed;
}

// A width or height of 0 means the paper's standard measure, each on its own: width 0 with a given
// height takes only the width from the paper kind. Without a current page nothing happens.
void SetDocumentPageSize(DocMan* document, int32_t paperKind, bool landscape, int32_t width, int32_t height) {
    Object* page = document ? document->GetValue("CurrentPage") : nullptr;
    if (!page)
        return;
    Fixed standardWidth = width, standardHeight = height;
    PaperSize(paperKind, landscape, &standardWidth, &standardHeight);
    if (width == 0)
        width = standardWidth;
    if (height == 0)
        height = standardHeight;
    // The changes go into a clone, because the command is built from both the present page and the
    // changed one.
    OPtr<Object> changed(page->Clone());
    PutTagInt(changed.get(), tag::kPageKind, paperKind);
    PutTagFixed(changed.get(), tag::kPageWidth, width);
    PutTagFixed(changed.get(), tag::kPageHeight, height);
    OPtr<AssocCmd> command = ModifyPageCmd(document, GetCommandName(kPageSizeUndoItem), page, changed.get(), false);
    DoCommandUnlessEmpty(document, command.get());
}

// Appends to whatever text already holds. The separator follows the last name too: A and B with
// prefix "-" and separator ", " add "-A, -B, ". An element without a name still adds its prefix
// and separator.
void JoinListNames(MList* list, std::string& text, std::string_view separator, const char* prefix) {
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        if (prefix)
            text += prefix;
        text += dl::NameOf(list->At(i));
        text += separator;
    }
}

// Works on buttons with the icon style and on icon statics. Other controls are left alone and
// answer the low two style bits; an icon that cannot be found answers 0, otherwise the control's
// reply to the message is returned.
intptr_t SetControlIcon(plat::WindowId control, int32_t size, bool byId) {
    const uint32_t st = plat::style(control);
    const std::string cls = plat::className(control);
    const bool button = cls == "Button" || cls == "BUTTON";
    const bool iconStatic = (cls == "Static" || cls == "STATIC") && (st & 3) == 3;
    if (!(button && (st & plat::BS_ICON)) && !iconStatic)
        return intptr_t(st & 3);
    // The icon is named by the control's id or by its text; SharedIcon reads the id's digits back
    // as a resource number.
    const std::string name =
        byId ? std::to_string(uint32_t(plat::windowLong(control, plat::GWL_ID))) : plat::text(control);
    const plat::IconId icon = dl::SharedIcon(name, size == 1 ? 16 : 32);
    if (!icon)
        return 0;
    const bool useButtonMessage = button || (st & 3) != 3;
    return plat::send(control, plat::Ev::Control, useButtonMessage ? plat::BM_SETIMAGE : plat::STM_SETIMAGE,
                      plat::IMAGE_ICON, intptr_t(icon));
}

}  // namespace iw
