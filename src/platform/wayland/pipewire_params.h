// The parameters grab's PipeWire streams ask for and the format they get, built and parsed in
// C: PipeWire's pod macros are C.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct spa_pod;
struct spa_pod_builder;

// 32-bit RGB raw video (BGRx, RGBx, xRGB and their alpha twins) of any size and rate.
const struct spa_pod* grab_pw_format_param(struct spa_pod_builder* builder);
// Buffers in shared memory (memfd or plain memory), never DMA-BUF.
const struct spa_pod* grab_pw_buffers_param(struct spa_pod_builder* builder);
// The header meta (corrupted frames) and the crop region meta.
const struct spa_pod* grab_pw_header_meta_param(struct spa_pod_builder* builder);
const struct spa_pod* grab_pw_crop_meta_param(struct spa_pod_builder* builder);

// Reads a negotiated raw video format; 0 when it is one, -1 when not.
int grab_pw_parse_format(const struct spa_pod* param, uint32_t* format, uint32_t* width,
                         uint32_t* height);

// The wl_shm format with the same bytes as a raw video format; UINT32_MAX for none.
uint32_t grab_pw_shm_format(uint32_t videoFormat);

#ifdef __cplusplus
}
#endif
