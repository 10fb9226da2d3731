#pragma once
// Process-wide switches that writers of other formats raise for one write
// and that text containers read: while a plug-in writer is fed the
// document, unlinked text blocks answer the boxes of their outlines; while
// the document is rendered as a Photoshop 4 RGB picture (by the clipboard
// or by the document export), unlinked text blocks write their outlines
// instead of text. Each scope restores the previous value, also when the
// write raises.

namespace iw {

enum class OutlineRendering {
    kNone = 0,
    kClipboard = 1,  // the clipboard renders "DataTypePhotoshop4RGB"
    kExport = 2,     // the document export writes "DataTypePhotoshop4RGB"
};

OutlineRendering CurrentOutlineRendering();
bool PluginWriterFeeding();

class OutlineRenderingScope {
public:
    explicit OutlineRenderingScope(OutlineRendering rendering);
    ~OutlineRenderingScope();
    OutlineRenderingScope(const OutlineRenderingScope&) = delete;
    OutlineRenderingScope& operator=(const OutlineRenderingScope&) = delete;

private:
    OutlineRendering saved_;
};

class PluginWriterFeedScope {
public:
    PluginWriterFeedScope();
    ~PluginWriterFeedScope();
    PluginWriterFeedScope(const PluginWriterFeedScope&) = delete;
    PluginWriterFeedScope& operator=(const PluginWriterFeedScope&) = delete;

private:
    bool saved_;
};

}  // namespace iw
