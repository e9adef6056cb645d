// Cube colour for the N-body G-buffer: cool blue bodies brightening towards the centre,
// a hot core for the heavy body, tinted by knob2 (0.5 gives the colours as they are).
uniform vec4 knob2;

in vec3 worldPos;
in float heavyBody;
in float cornerShade;

layout(location = 0) out vec4 diffuseOut;
layout(location = 2) out vec4 positionOut;
layout(location = 3) out vec4 depthOut;

void main()
{
    float r = length(worldPos);
    vec3 body = mix(vec3(0.25, 0.55, 1.0), vec3(0.85, 0.95, 1.0), exp(-r * 0.35));
    vec3 core = vec3(1.0, 0.62, 0.25);
    vec3 c = mix(body, core, heavyBody) * cornerShade * (2.0 * knob2.rgb);
    diffuseOut = vec4(c, 1.0);
    positionOut = vec4(worldPos, 1.0);
    depthOut = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}
