// The ten tuning vectors of the current class, knob1 = knobs[0] ... knob10 = knobs[9].
// Uniforms only, so the file fits any stage and any place in a file list.
#ifndef VELMORA_KNOBS_GLSL
#define VELMORA_KNOBS_GLSL

uniform vec4 knob1;
uniform vec4 knob2;
uniform vec4 knob3;
uniform vec4 knob4;
uniform vec4 knob5;
uniform vec4 knob6;
uniform vec4 knob7;
uniform vec4 knob8;
uniform vec4 knob9;
uniform vec4 knob10;

#endif
