// Colour management on Little CMS 2.
#include "platform/color.h"
#include "platform/sys.h"

#include <lcms2.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace plat::icc {

// A Profile is a pointer to this struct, which owns one Little CMS handle. It is made in wrap and
// released by close together with the handle, so callers must close a profile exactly once.
struct ProfileData {
  cmsHPROFILE handle;
};

// The formats are kept beside the handle because apply and applyPlanes need the channel counts to
// step through pixel buffers.
struct TransformData {
  cmsHTRANSFORM handle;
  Format in;
  Format out;
};

namespace {

// The library reports errors through a log handler; errors here surface as
// null handles, so the log stays silent.
void silence() {
  // A function-local static is initialised once, even when several threads arrive together, so
  // calling this from the entry points costs next to nothing. A null handler puts back the
  // library's default one, which prints nothing.
  static const bool done = [] {
    cmsSetLogErrorHandler(nullptr);
    return true;
  }();
  (void)done;
}

// Turns a failed library call into a null Profile, so the openers can pass a library result
// straight in without testing it.
Profile wrap(cmsHPROFILE handle) {
  if (!handle) return nullptr;
  return new ProfileData{handle};
}

cmsUInt32Number lcmsFormat(Format format) {
  switch (format) {
    case Format::Gray8:
      return TYPE_GRAY_8;
    case Format::Rgb8:
      return TYPE_RGB_8;
    case Format::Cmyk8:
      return TYPE_CMYK_8;
    case Format::SixInks8:
      return TYPE_CMYK6_8;
  }
  // Reached only by a value outside the enumeration. spaceOf and channels fall back to RGB as
  // well, so the three stay in agreement.
  return TYPE_RGB_8;
}

// The profile colour space a format asks of the first or last profile.
cmsColorSpaceSignature spaceOf(Format format) {
  switch (format) {
    case Format::Gray8:
      return cmsSigGrayData;
    case Format::Rgb8:
      return cmsSigRgbData;
    case Format::Cmyk8:
      return cmsSigCmykData;
    case Format::SixInks8:
      return cmsSigMCH6Data;
  }
  return cmsSigRgbData;
}

// A profile's header signatures as numbers: Little CMS answers them as
// enums, but a file may hold any 32 bits there, and no enum object may hold
// a value outside its type.
uint32_t spaceSignature(cmsHPROFILE profile) { return uint32_t(cmsGetColorSpace(profile)); }
uint32_t classSignature(cmsHPROFILE profile) { return uint32_t(cmsGetDeviceClass(profile)); }

bool sameSpace(uint32_t have, cmsColorSpaceSignature want) {
  // Six-channel profiles occur under two signatures, MCH6 and 6CLR, and both are accepted for six
  // inks. The other spaces must match exactly.
  if (want == cmsSigMCH6Data) return have == uint32_t(cmsSigMCH6Data) || have == uint32_t(cmsSig6colorData);
  return have == uint32_t(want);
}

}  // namespace

Profile open(const std::filesystem::path& file) {
  silence();
  // The size limit keeps a huge file from being read into memory. The buffer may go at the end of
  // this function because Little CMS copies the block it opens from memory.
  const std::optional<std::string> bytes = readFile(file, kMaxProfileBytes);
  if (!bytes) return nullptr;
  return open(bytes->data(), bytes->size());
}

Profile open(const void* bytes, size_t size) {
  silence();
  // An ICC header takes 128 bytes, so anything shorter cannot be a profile. The upper limit keeps
  // the cast to 32 bits below from cutting the size short.
  if (!bytes || size < 128 || size > UINT32_MAX) return nullptr;
  return wrap(cmsOpenProfileFromMem(bytes, cmsUInt32Number(size)));
}

Profile openSRGB() {
  silence();
  return wrap(cmsCreate_sRGBProfile());
}

void close(Profile profile) {
  if (!profile) return;
  cmsCloseProfile(profile->handle);
  delete profile;
}

int headerIntent(Profile profile) {
  if (!profile) return 0;
  // Header intents 0 to 3 become 1 to 4, the numbering create expects, which leaves 0 to mean no
  // profile. A header may hold any 32-bit number: 7 is first limited to 3 and comes out as 4.
  return int(std::min<cmsUInt32Number>(cmsGetHeaderRenderingIntent(profile->handle), 3)) + 1;
}

namespace {

// The sampler state of makeCmykProfile: the formulas and the two Lab
// conversions of sRGB, in 16-bit encoding.
struct CmykSampler {
  CmykToRgbFormula toRgb;
  RgbToCmykFormula toCmyk;
  cmsHTRANSFORM rgbToLab;
  cmsHTRANSFORM labToRgb;
};

// Called for each node of the forward table: CMYK goes through the caller's formula to sRGB, then
// to Lab, which is written straight into the node. A return of 0 would stop the sampling, so it
// returns 1.
cmsInt32Number sampleForward(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* s = static_cast<CmykSampler*>(cargo);
  const uint16_t cmyk[4] = {in[0], in[1], in[2], in[3]};
  uint16_t rgb[3];
  s->toRgb(cmyk, rgb);
  cmsDoTransform(s->rgbToLab, rgb, out, 1);
  return 1;
}

// The way back for a node of the reverse table: Lab to sRGB by the library, then sRGB to CMYK by
// the caller's formula.
cmsInt32Number sampleReverse(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* s = static_cast<CmykSampler*>(cargo);
  uint16_t rgb[3];
  cmsDoTransform(s->labToRgb, in, rgb, 1);
  // A neutral Lab node is a grey in exact arithmetic: keep it one, so that
  // formulas treating greys apart see them.
  if (in[1] == 0x8000 && in[2] == 0x8000) rgb[0] = rgb[2] = rgb[1];
  uint16_t cmyk[4];
  s->toCmyk(rgb, cmyk);
  for (int c = 0; c < 4; ++c) out[c] = cmyk[c];
  return 1;
}

// A pipeline of one sampled table.
cmsPipeline* sampledPipeline(cmsContext ctx, int grid, int inputs, int outputs, cmsSAMPLER16 sampler, void* cargo) {
  cmsPipeline* pipe = cmsPipelineAlloc(ctx, cmsUInt32Number(inputs), cmsUInt32Number(outputs));
  if (!pipe) return nullptr;
  cmsStage* table = cmsStageAllocCLut16bit(ctx, cmsUInt32Number(grid), cmsUInt32Number(inputs),
                                           cmsUInt32Number(outputs), nullptr);
  // Once inserted, the table belongs to the pipeline, so on success the caller frees just the
  // pipeline.
  if (!table || !cmsStageSampleCLut16bit(table, sampler, cargo, 0) ||
      !cmsPipelineInsertStage(pipe, cmsAT_BEGIN, table)) {
    if (table) cmsStageFree(table);
    cmsPipelineFree(pipe);
    return nullptr;
  }
  return pipe;
}

}  // namespace

// Builds an output profile in memory by sampling the two formulas into an A2B0 and a B2A0 table.
// Bad arguments or a failure in the library give an empty vector, so callers test for that.
std::vector<uint8_t> makeCmykProfile(const std::string& description, CmykToRgbFormula toRgb,
                                     RgbToCmykFormula toCmyk, int forwardGrid, int reverseGrid) {
  silence();
  // Interpolation needs at least two nodes per axis. The upper limit bounds memory, as the forward
  // table grows with the fourth power of the grid: 33 nodes give 1,185,921 entries of three 16-bit
  // values, about 7 MB.
  if (!toRgb || !toCmyk || forwardGrid < 2 || forwardGrid > 33 || reverseGrid < 2 || reverseGrid > 33) return {};
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // The transforms start as null so that the checks before use and the cleanup at the end work
  // even if a profile could not be made.
  CmykSampler sampler{toRgb, toCmyk, nullptr, nullptr};
  if (srgb && lab) {
    sampler.rgbToLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_LabV2_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    sampler.labToRgb = cmsCreateTransform(lab, TYPE_LabV2_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  }
  std::vector<uint8_t> bytes;
  cmsHPROFILE out = cmsCreateProfilePlaceholder(nullptr);
  cmsPipeline* forward = nullptr;
  cmsPipeline* reverse = nullptr;
  cmsMLU* desc = cmsMLUalloc(nullptr, 1);
  if (out && sampler.rgbToLab && sampler.labToRgb && desc) {
    // Version 2 stores plain 16-bit tables (lut16), in the version 2 Lab
    // encoding the samplers use.
    cmsSetProfileVersion(out, 2.4);
    cmsSetDeviceClass(out, cmsSigOutputClass);
    cmsSetColorSpace(out, cmsSigCmykData);
    cmsSetPCS(out, cmsSigLabData);
    cmsSetHeaderRenderingIntent(out, INTENT_PERCEPTUAL);
    // The sampler is used only while these calls run; the finished tables hold plain numbers and
    // keep no pointer to it.
    forward = sampledPipeline(nullptr, forwardGrid, 4, 3, sampleForward, &sampler);
    reverse = sampledPipeline(nullptr, reverseGrid, 3, 4, sampleReverse, &sampler);
    cmsMLUsetASCII(desc, "en", "US", description.c_str());
    const cmsCIEXYZ* white = cmsD50_XYZ();
    // Writing a tag stores a copy of the data, so the description and both pipelines remain ours
    // and are freed below.
    bool ok = forward && reverse && cmsWriteTag(out, cmsSigProfileDescriptionTag, desc) &&
              cmsWriteTag(out, cmsSigMediaWhitePointTag, white) && cmsWriteTag(out, cmsSigAToB0Tag, forward) &&
              cmsWriteTag(out, cmsSigBToA0Tag, reverse);
    cmsUInt32Number size = 0;
    // The first save, with no buffer, just reports the size needed; the second fills the buffer.
    if (ok && cmsSaveProfileToMem(out, nullptr, &size) && size > 0) {
      bytes.resize(size);
      if (!cmsSaveProfileToMem(out, bytes.data(), &size)) bytes.clear();
    }
    // A fixed creation date (2026-01-01 00:00:00), so that the same formulas
    // always give the same bytes.
    if (bytes.size() >= 128) {
      // The creation date takes bytes 24 to 35 of the ICC header, as six big-endian 16-bit
      // numbers. It is patched in the saved bytes, after the library has written its own time
      // there.
      const uint8_t date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
      std::copy(date, date + 12, bytes.begin() + 24);
    }
  }
  // Success and failure both end here, so each object is tested before it is released.
  if (desc) cmsMLUfree(desc);
  if (forward) cmsPipelineFree(forward);
  if (reverse) cmsPipelineFree(reverse);
  if (out) cmsCloseProfile(out);
  if (sampler.rgbToLab) cmsDeleteTransform(sampler.rgbToLab);
  if (sampler.labToRgb) cmsDeleteTransform(sampler.labToRgb);
  if (srgb) cmsCloseProfile(srgb);
  if (lab) cmsCloseProfile(lab);
  return bytes;
}

std::string description(Profile profile) {
  if (!profile) return {};
  // Asked without a buffer, the library answers the size including the closing zero. The text is
  // then cut at its first zero; if there is none, find gives npos and the minimum keeps the full
  // length.
  cmsUInt32Number size = cmsGetProfileInfoASCII(profile->handle, cmsInfoDescription, "en", "US", nullptr, 0);
  if (size == 0) return {};
  std::string text(size, '\0');
  cmsGetProfileInfoASCII(profile->handle, cmsInfoDescription, "en", "US", text.data(), size);
  text.resize(std::min<size_t>(text.find('\0'), text.size()));
  return text;
}

uint32_t deviceClass(Profile profile) {
  return profile ? classSignature(profile->handle) : 0;
}

uint32_t colorSpace(Profile profile) {
  if (!profile) return 0;
  const uint32_t space = spaceSignature(profile->handle);
  // The MCH6 signature is reported as kSpaceSixInks; other signatures pass through unchanged.
  return space == uint32_t(cmsSigMCH6Data) ? kSpaceSixInks : space;
}

// Since the formats have 8 bits per channel, this is also the size of a pixel in bytes.
size_t channels(Format format) {
  switch (format) {
    case Format::Gray8:
      return 1;
    case Format::Rgb8:
      return 3;
    case Format::Cmyk8:
      return 4;
    case Format::SixInks8:
      return 6;
  }
  return 3;
}

// Links two or three profiles into one transform, or returns null if a profile is missing, the end
// profiles do not fit the pixel formats, or the library refuses. The caller releases the result
// with free; the profiles may be closed before that.
Transform create(const std::vector<Profile>& profiles, int intent, Format in, Format out) {
  silence();
  if (profiles.size() < 2 || profiles.size() > 3) return nullptr;
  std::vector<cmsHPROFILE> handles;
  for (Profile p : profiles) {
    if (!p) return nullptr;
    handles.push_back(p->handle);
  }
  // The middle profile of three is the simulated device: colours go into
  // it and come out of it again.
  if (handles.size() == 3) handles.insert(handles.begin() + 1, handles[1]);
  if (!sameSpace(spaceSignature(handles.front()), spaceOf(in)) ||
      !sameSpace(spaceSignature(handles.back()), spaceOf(out)))
    return nullptr;
  // Intents 1 to 4 map to the library's 0 to 3; any other number means perceptual.
  const cmsUInt32Number lcmsIntent = intent >= 1 && intent <= 4 ? cmsUInt32Number(intent - 1) : 0;
  // Without the library's one-pixel cache, a transform holds no state that changes while
  // converting, so threads can share it. The other flag asks for a finer precalculated table, at
  // the cost of a slower creation.
  cmsHTRANSFORM handle = cmsCreateMultiprofileTransform(handles.data(), cmsUInt32Number(handles.size()),
                                                        lcmsFormat(in), lcmsFormat(out), lcmsIntent,
                                                        cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC);
  if (!handle) return nullptr;
  return new TransformData{handle, in, out};
}

void free(Transform transform) {
  if (!transform) return;
  cmsDeleteTransform(transform->handle);
  delete transform;
}

void apply(Transform transform, const uint8_t* in, uint8_t* out, size_t count) {
  if (!transform || count == 0) return;
  while (count > 0) {
    // The library counts pixels in 32 bits, so long runs go in steps of 1,048,576 pixels. A run of
    // 3,000,000 takes two full steps and one of 902,848.
    const auto step = cmsUInt32Number(std::min<size_t>(count, 1u << 20));
    cmsDoTransform(transform->handle, in, out, step);
    in += step * channels(transform->in);
    out += step * channels(transform->out);
    count -= step;
  }
}

// Here in and out hold one pointer per channel, each to at least count bytes, in the channel order
// of the transform's formats.
void applyPlanes(Transform transform, const uint8_t* const* in, uint8_t* const* out, size_t count) {
  if (!transform || count == 0) return;
  const size_t inChannels = channels(transform->in);
  const size_t outChannels = channels(transform->out);
  // The planes are separate blocks: gather a chunk into one interleaved run,
  // convert it, and scatter the result.
  constexpr size_t kChunk = 4096;
  std::vector<uint8_t> src(kChunk * inChannels);
  std::vector<uint8_t> dst(kChunk * outChannels);
  for (size_t start = 0; start < count; start += kChunk) {
    // The last chunk may be short: 10,000 pixels go as 4096, 4096 and 1808. The two buffers are
    // reused between chunks.
    const size_t n = std::min(kChunk, count - start);
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < inChannels; ++c) src[i * inChannels + c] = in[c][start + i];
    cmsDoTransform(transform->handle, src.data(), dst.data(), cmsUInt32Number(n));
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < outChannels; ++c) out[c][start + i] = dst[i * outChannels + c];
  }
}

}  // namespace plat::icc
