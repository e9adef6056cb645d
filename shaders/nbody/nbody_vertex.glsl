// One cube per body, instanced: the instance number is the body's texel number in the
// newest state texture ("bodies", unit 0), row-major at the texture's width. Light bodies
// are small cubes, the heavy one a large one.
layout(location = 0) in vec4 cornerAttrib;   // cube corner, w = 0

uniform mat4 toClip;
uniform sampler2D bodies;

out vec3 worldPos;
out float heavyBody;
out float cornerShade;

void main()
{
    ivec2 size = textureSize(bodies, 0);
    int id = gl_InstanceID;
    vec4 body = texelFetch(bodies, ivec2(id % size.x, id / size.x), 0);
    heavyBody = body.w > 100.0 ? 1.0 : 0.0;
    float halfSize = mix(0.035, 0.3, heavyBody);
    worldPos = body.xyz + cornerAttrib.xyz * halfSize;
    cornerShade = 0.65 + 0.35 * dot(cornerAttrib.xyz, vec3(0.3, 0.5, 0.2));
    gl_Position = toClip * vec4(worldPos, 1.0);
}
