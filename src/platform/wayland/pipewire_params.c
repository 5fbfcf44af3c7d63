/*
 * Builds the pods that a PipeWire capture stream offers and translates the format it is given
 * back. The format pod goes out when the stream connects; once a format is fixed,
 * grab_pw_parse_format() reads it and the buffer and meta pods answer it. Each pod lies in the
 * memory of the caller's builder, so it is valid only as long as that memory, and several can
 * share one builder.
 */
#include "platform/wayland/pipewire_params.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

/* Choice macros take the default first, then the alternatives. The format enum therefore counts 7
   for six formats, with BGRx given twice: once as the default and once as a choice. In ranges the
   order is default, minimum, maximum. A frame rate of 0/1 means a variable rate, and maxFramerate
   bounds it, by default at 60. */
const struct spa_pod* grab_pw_format_param(struct spa_pod_builder* builder) {
    struct spa_rectangle smallest = SPA_RECTANGLE(1, 1);
    struct spa_rectangle usual = SPA_RECTANGLE(1280, 720);
    struct spa_rectangle largest = SPA_RECTANGLE(16384, 16384);
    struct spa_fraction none = SPA_FRACTION(0, 1);
    struct spa_fraction usualRate = SPA_FRACTION(60, 1);
    struct spa_fraction fastest = SPA_FRACTION(1000, 1);
    return spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(7, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_xRGB,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_ARGB),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&none, &none, &fastest),
        SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&usualRate, &none, &fastest));
}

/* Asks for 4 buffers but accepts 2 to 16, each with a single block, which matches a reader that
   looks only at datas[0]. The data types are a bit mask, one bit per accepted memory kind. */
const struct spa_pod* grab_pw_buffers_param(struct spa_pod_builder* builder) {
    return spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)));
}

const struct spa_pod* grab_pw_header_meta_param(struct spa_pod_builder* builder) {
    return spa_pod_builder_add_object(builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                      SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                      SPA_PARAM_META_size,
                                      SPA_POD_Int(sizeof(struct spa_meta_header)));
}

/* The size must cover a whole spa_meta_region, since a reader asking for that size finds no meta
   in a smaller one. */
const struct spa_pod* grab_pw_crop_meta_param(struct spa_pod_builder* builder) {
    return spa_pod_builder_add_object(builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                      SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
                                      SPA_PARAM_META_size,
                                      SPA_POD_Int(sizeof(struct spa_meta_region)));
}

/* The outputs are written only on success, so on -1 the caller's values stay as they were. */
int grab_pw_parse_format(const struct spa_pod* param, uint32_t* format, uint32_t* width,
                         uint32_t* height) {
    uint32_t mediaType = 0;
    uint32_t mediaSubtype = 0;
    struct spa_video_info_raw info;
    if (param == NULL || spa_format_parse(param, &mediaType, &mediaSubtype) < 0) return -1;
    if (mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) return -1;
    if (spa_format_video_raw_parse(param, &info) < 0) return -1;
    *format = info.format;
    *width = info.size.width;
    *height = info.size.height;
    return 0;
}

/* For example, BGRx lies in memory as B, G, R, x; read as a little-endian word, x is the top byte
   and B the lowest, hence XRGB8888. Zero is a real format here (ARGB8888), so only UINT32_MAX can
   mean none. */
uint32_t grab_pw_shm_format(uint32_t videoFormat) {
    /* wl_shm names formats as little-endian words, raw video by bytes in memory. */
    switch (videoFormat) {
        case SPA_VIDEO_FORMAT_BGRx: return 1;          /* XRGB8888 */
        case SPA_VIDEO_FORMAT_BGRA: return 0;          /* ARGB8888 */
        case SPA_VIDEO_FORMAT_RGBx: return 0x34324258; /* XBGR8888 */
        case SPA_VIDEO_FORMAT_RGBA: return 0x34324241; /* ABGR8888 */
        case SPA_VIDEO_FORMAT_xRGB: return 0x34325842; /* BGRX8888 */
        case SPA_VIDEO_FORMAT_ARGB: return 0x34324142; /* BGRA8888 */
        default: return UINT32_MAX;
    }
}
