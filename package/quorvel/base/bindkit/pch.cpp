// pch.cpp — anchor of the shared precompiled header (pch.hpp); holds no code.
