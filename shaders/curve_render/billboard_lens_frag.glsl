// The sparkle sprite, screen-blended over the picture by the caller.
uniform sampler2D flareTex;

in float fade;

layout(location = 0) out vec4 color;

void main()
{
    vec3 s = texture(flareTex, gl_PointCoord).rgb;
    color = vec4(s * fade * vec3(0.7, 0.85, 1.0), 1.0);
}
