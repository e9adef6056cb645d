// One N-body step, one invocation per body in groups of 20 x 20. Image unit 0 holds the
// current state (xyz position, w mass), unit 1 receives the next one.
//
// Each body feels the heavy body (texel 0, 0) and the 400 bodies of its own 20 x 20 tile,
// which the group shares through local memory: the full 14,400 x 14,400 sum would cost a
// second per step here, and with every other mass at 0.01 the heavy body carries almost
// all of the pull anyway. The state holds no velocity, so the motion is first order: each
// step moves a body along its softened pull plus a swirl about the y axis, and the cloud
// winds in towards the heavy body instead of falling straight onto it.
layout(local_size_x = 20, local_size_y = 20, local_size_z = 1) in;

layout(rgba32f, binding = 0) readonly uniform image2D currentState;
layout(rgba32f, binding = 1) writeonly uniform image2D nextState;

uniform ivec2 imageSize;

const float GRAVITY = 6.0e-5;
const float SOFTENING = 0.35;
const float STEP = 1.0;
const float SWIRL = 0.012;
const float MAX_MOVE = 0.08;

shared vec4 tileBodies[400];

vec3 pull(vec3 p, vec4 other)
{
    vec3 d = other.xyz - p;
    float r2 = dot(d, d) + SOFTENING * SOFTENING;
    return d * (GRAVITY * other.w * inversesqrt(r2 * r2 * r2));
}

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    bool inside = texel.x < imageSize.x && texel.y < imageSize.y;
    vec4 self = inside ? imageLoad(currentState, texel) : vec4(0.0);
    tileBodies[gl_LocalInvocationIndex] = self;   // outside the image: mass 0, no pull
    barrier();
    if (!inside)
        return;

    vec3 force = vec3(0.0);
    vec4 heavy = imageLoad(currentState, ivec2(0, 0));
    if (texel != ivec2(0, 0))
        force += pull(self.xyz, heavy);
    for (int i = 0; i < 400; ++i)
        if (uint(i) != gl_LocalInvocationIndex && tileBodies[i].w < 100.0)
            force += pull(self.xyz, tileBodies[i]);

    vec3 swirl = SWIRL * vec3(-self.z, 0.0, self.x) / (1.0 + dot(self.xz, self.xz) * 0.05);
    // The heavy body stays where it is; a light one never moves more than half its way to
    // it in one step, so nothing overshoots the core and jitters about it.
    vec3 move = self.w > 100.0 ? vec3(0.0) : STEP * force + swirl;
    float len = length(move);
    float limit = min(MAX_MOVE, 0.5 * length(heavy.xyz - self.xyz));
    if (len > limit)
        move *= limit / len;
    vec3 next = self.xyz + move;
    if (any(isnan(next)) || any(isinf(next)))
        next = self.xyz;
    imageStore(nextState, texel, vec4(next, self.w));
}
