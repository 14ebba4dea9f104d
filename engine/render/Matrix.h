/*
 * Composes position, rotation and scale into matrices that act on column vectors, so in a product
 * the right-hand matrix applies first. WorldMatrix builds one local matrix per level of the
 * hierarchy and multiplies them up to the root; callers then push points or directions through the
 * result.
 */
#pragma once
// A 3x4 affine matrix: enough to carry a transform chain (position, rotation, scale) to the
// corners of a sprite in one multiplication per corner instead of a walk up the hierarchy.

#include "engine/GameObject.h"
#include "engine/Math.h"

namespace km {

struct Matrix34 {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    static Matrix34 TRS(Vector3 t, Quaternion r, Vector3 s) {
        Matrix34 o;
        float xx = r.x * r.x, yy = r.y * r.y, zz = r.z * r.z;
        float xy = r.x * r.y, xz = r.x * r.z, yz = r.y * r.z;
        float wx = r.w * r.x, wy = r.w * r.y, wz = r.w * r.z;
        // The standard quaternion to matrix formula, which is a pure rotation only for a unit
        // quaternion.
        float rot[3][3] = {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
                           {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
                           {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}};
        float sc[3] = {s.x, s.y, s.z};
        float tr[3] = {t.x, t.y, t.z};
        for (int i = 0; i < 3; ++i) {
            // Scaling the columns applies the scale before the rotation; the translation comes
            // last and is not scaled.
            for (int j = 0; j < 3; ++j) o.m[i][j] = rot[i][j] * sc[j];
            o.m[i][3] = tr[i];
        }
        return o;
    }
    Matrix34 operator*(const Matrix34& b) const {
        Matrix34 o;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                float v = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
                // The missing fourth row counts as 0, 0, 0, 1, so only the last column picks up
                // this matrix's translation. Scale 2 with offset 5, times offset 1, gives 2 * 1 +
                // 5 = 7.
                if (j == 3) v += m[i][3];
                o.m[i][j] = v;
            }
        }
        return o;
    }
    Vector3 MultiplyPoint(Vector3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    // Leaves out the translation, as suits directions and velocities; scale still changes their
    // length.
    Vector3 MultiplyVector(Vector3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
    Vector3 translation() const { return {m[0][3], m[1][3], m[2][3]}; }
};

// Local-to-world matrix of a transform.
inline Matrix34 WorldMatrix(const Transform& t) {
    Matrix34 local = Matrix34::TRS(t.localPosition(), t.localRotation(), t.localScale());
    const Transform* p = t.parent();
    // The parent stands on the left because the local transform has to act first. The whole chain
    // is recomputed on every call, so keep the result when transforming many points.
    return p ? WorldMatrix(*p) * local : local;
}

}  // namespace km
