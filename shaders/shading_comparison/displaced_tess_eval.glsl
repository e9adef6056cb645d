// Displaces the refined surface along its normal. The height is the material's diffuse
// map (its luminance, when the material has one) times a drifting fractal noise; the
// normal is tilted by the height's gradient along the surface, taken by central
// differences of the same function. dispUniform = (amplitude, frequency, drift speed):
// zero amplitude leaves the mesh as it is.
layout(triangles, fractional_odd_spacing, ccw) in;

in vec3 tcPosition[];
in vec3 tcNormal[];
in vec2 tcTexCoord[];

uniform mat4 toCamera;
uniform mat4 toScreen;
uniform mat4 normalToCamera;
uniform vec3 dispUniform;
uniform float time;
uniform int useDiffuseTexture;
uniform sampler2D diffuseSampler;

out vec3 teViewPosition;
out vec3 teViewNormal;
out vec2 teTexCoord;
out float teHeight;

float heightAt(vec3 p, vec2 uv)
{
    float map = (useDiffuseTexture != 0) ? luminance(textureLod(diffuseSampler, uv, 0.0).rgb) : 1.0;
    float f = max(dispUniform.y, 0.0);
    vec3 q = p * f + vec3(0.0, time * dispUniform.z, 0.0);
    return map * (0.5 + 0.5 * fbm(q, 4));
}

void main()
{
    vec3 b = gl_TessCoord;
    vec3 p = b.x * tcPosition[0] + b.y * tcPosition[1] + b.z * tcPosition[2];
    vec3 n = safeNormalize(b.x * tcNormal[0] + b.y * tcNormal[1] + b.z * tcNormal[2]);
    vec2 uv = b.x * tcTexCoord[0] + b.y * tcTexCoord[1] + b.z * tcTexCoord[2];

    float amp = dispUniform.x;
    float h = heightAt(p, uv);
    if (amp != 0.0) {
        // Two directions in the tangent plane; the uv offset follows the position one.
        vec3 t = safeNormalize(cross(n, abs(n.y) < 0.9 ? vec3(0, 1, 0) : vec3(1, 0, 0)));
        vec3 s = cross(n, t);
        float e = 0.02 / max(dispUniform.y, 0.05);
        float ht = heightAt(p + t * e, uv) - heightAt(p - t * e, uv);
        float hs = heightAt(p + s * e, uv) - heightAt(p - s * e, uv);
        n = safeNormalize(n - amp * (t * ht + s * hs) / (2.0 * e));
        p += safeNormalize(b.x * tcNormal[0] + b.y * tcNormal[1] + b.z * tcNormal[2]) * amp * h;
    }
    teHeight = h;
    teTexCoord = uv;
    teViewPosition = (toCamera * vec4(p, 1.0)).xyz;
    teViewNormal = safeNormalize((normalToCamera * vec4(n, 0.0)).xyz);
    gl_Position = toScreen * vec4(p, 1.0);
}
