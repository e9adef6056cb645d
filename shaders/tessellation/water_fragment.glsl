// The surface from below: bright where it faces down towards the viewer, with a Fresnel
// fade into the sea colour at grazing angles.
uniform vec3 seaColor;
uniform vec3 cameraPosition;

in vec3 tePosition;
in vec3 teNormal;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

void main()
{
    vec3 v = normalize(cameraPosition - tePosition);
    float facing = abs(dot(normalize(teNormal), v));
    vec3 c = mix(seaColor * 4.0, vec3(0.35, 0.45, 0.6), pow(facing, 4.0));
    diffuseColor = vec4(c, 1.0);
    normal = vec4(teNormal, 1.0);
    position = vec4(tePosition, 1.0);
    outDepth = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}
